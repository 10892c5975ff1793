/*
 * Presents a form for paid inquiries and keeps its widgets in step with the form's state. Most
 * widgets are built once in the constructor; after that render() runs on each change the form
 * reports and writes the new state into them. Input travels the other way: fields, check boxes and
 * the switch call setters of the form and never update each other directly. The result cards are
 * the exception, as renderResults() throws them away and builds them again when the response or
 * the prices differ from those last drawn. Callbacks hold a guarded pointer to the screen, so a
 * call that arrives after its end does nothing.
 */
#include "features/credit/presentation/screens/advanced_credit_inquiry_screen.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/credit/domain/advanced_inquiry_document.h"
#include "features/credit/domain/advanced_inquiry_texts.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using InquiryKind = AdvancedInquiryType;

namespace {

constexpr QRgb kTileFill = 0xFFFFFFFF;
constexpr QRgb kCardBorder = 0xFFE5E7EB;
// Fill of the group boxes on an unpaidChequePro card; groups on other cards are light grey.
constexpr QRgb kBouncedBox = 0xFFFDECEA;

// The wire name serves as the suffix of object names, so that the widgets of one kind can be told
// from those of another.
QString keyOf(InquiryKind type) { return wireName(type); }

// The label is created without a parent, so each caller has to put it into a layout or a row that
// takes it over.
StyledText *inquiryText(const QString &content, qreal size, int weight, const QColor &color) {
    auto *t = new StyledText(content, kitTextStyle(size, weight, color));
    t->setMaxLines(0);
    return t;
}

// A kind's card: rounded, with a half-transparent brand border while ticked.
class KindTile : public QWidget {
public:
    // The hand cursor covers the whole card because the whole card reacts to a click, not just its
    // box.
    explicit KindTile(QWidget *parent = nullptr) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    // Only changes the look and never calls onTap, so render() can call it on each state change
    // without starting a new round. An unchanged value costs no repaint.
    void setTicked(bool ticked) {
        if (m_ticked == ticked) return;
        m_ticked = ticked;
        update();
    }
    // A click anywhere on the card ticks or unticks its kind, as its box does.
    std::function<void()> onTap;

protected:
    // A tap counts on release and only inside the card: pressing, dragging out and letting go
    // there cancels it. A click on the check box itself is consumed by the box, so it isn't
    // toggled a second time here.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
            event->accept();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    // QWidget ignores presses by default, which would hand the press, and with it the later
    // release, to the parent. Accepting the left button here is what brings the release back to
    // this card.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.75 is half of the widest pen (1.5), so the whole stroke falls inside the
        // widget and its outer half isn't clipped.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor border = QColor::fromRgba(AdvancedInquiryTexts::kBrand);
        border.setAlphaF(0.5);
        p.setPen(m_ticked ? QPen(border, 1.5) : QPen(QColor::fromRgba(kCardBorder), 1));
        p.setBrush(QColor::fromRgba(kTileFill));
        p.drawRoundedRect(box, 12, 12);
    }

private:
    // A copy of the form's choice, written by render(); a tap goes through the box and the form
    // and comes back here.
    bool m_ticked = false;
};

// Whether the text holds letters of the Persian script (digits and separators aside): such a
// value ("۲ عدد", "۱۲ تومان", a name) reads right to left, any other (an IBAN, a date) left to right.
bool hasPersianLetters(const QString &text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Covers both digit sets, U+06F0 to U+06F9 and U+0660 to U+0669, and the percent, decimal
        // and thousands signs up to U+066C. "۲ عدد" skips the digit and the space and returns true
        // at "ع", while "۱۴۰۲/۰۵" runs to the end and returns false.
        const bool digit = (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x066C);
        if (c >= 0x0600 && c <= 0x06FF && !digit) return true;
    }
    return false;
}

// "label: value", the value in its colour (numbers and codes left to right, in Persian digits as
// the saved document writes them: the server sends phones, codes and dates in ASCII); a blank
// value shows "—".
QWidget *resultRow(const InquiryCardLine &line) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("inquiryRow"));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(0);
    l->addWidget(inquiryText(line.label + QStringLiteral(": "), 13, 400, kitSecondaryTextColor()));
    // A value of nothing but spaces counts as blank too.
    const QString shown = line.value.trimmed().isEmpty() ? AdvancedInquiryTexts::empty : toPersianNumeral(line.value);
    auto *value = inquiryText(shown, 13, 600, line.color ? QColor::fromRgba(*line.color) : kitMainTextColor());
    // Checked on the converted text, which is harmless because Persian digits don't count as
    // letters: "1402/05/01" is shown in Persian digits and still runs left to right.
    value->setTextDirection(hasPersianLetters(shown) ? Qt::RightToLeft : Qt::LeftToRight);
    value->setObjectName(QStringLiteral("inquiryRowValue"));
    l->addWidget(value);
    // The stretch takes the spare width, so the value stays next to its label and isn't pushed to
    // the far edge.
    l->addStretch(1);
    return row;
}

// Builds one card: a header with icon, name and price chip, then the error of a failed inquiry or
// the lines of a successful one. `price` is in toman and matters only when the item was charged.
QWidget *inquiryResultCard(const InquiryResultItem &item, int price) {
    auto *card = new FilledBox(QColor::fromRgba(kTileFill), 12, QMargins(14, 12, 14, 12));
    card->setBorder(QColor::fromRgba(kCardBorder));
    card->setObjectName(QStringLiteral("inquiryResultCard"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon =
        new IconView(AppIcon::named(item.success ? QStringLiteral("check_circle") : QStringLiteral("cancel")), 20,
                     QColor::fromRgba(item.success ? AdvancedInquiryTexts::kGreen : AdvancedInquiryTexts::kRed));
    icon->setObjectName(item.success ? QStringLiteral("inquirySuccessIcon") : QStringLiteral("inquiryFailureIcon"));
    header->addWidget(icon);
    header->addWidget(inquiryText(label(item.type), 14, 700, kitMainTextColor()), 1);
    // The chip depends on `charged` alone and not on success, so a failed inquiry that cost money
    // still shows its price.
    if (item.charged) {
        auto *chip = new FilledBox(QColor::fromRgba(AdvancedInquiryTexts::kAmber), 8, QMargins(8, 2, 8, 2));
        chip->setObjectName(QStringLiteral("inquiryPriceChip"));
        chip->row()->addWidget(inquiryText(formatPriceCoinsFromToman(price), 11, 600, Qt::white));
        header->addWidget(chip);
    }
    column->addLayout(header);
    // A failed item that carries no error ends with its header, as the lines below are for
    // successes only.
    if (!item.success && item.error) {
        auto *error = inquiryText(mapApiError(*item.error), 12, 400, QColor::fromRgba(AdvancedInquiryTexts::kRed));
        error->setObjectName(QStringLiteral("inquiryResultError"));
        column->addWidget(error);
    }
    if (item.success) {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #E5E7EB"));
        column->addWidget(divider);
        // Where the next row goes: the card's own column until the first group, then the box of
        // the latest group. The lines row A, group G, row B, row C put A on the card and both B
        // and C inside G's box.
        QVBoxLayout *target = column;
        for (const InquiryCardLine &line : inquiryCardLines(item)) {
            switch (line.kind) {
            case InquiryCardLine::Kind::row: target->addWidget(resultRow(line)); break;
            case InquiryCardLine::Kind::heading:
                column->addWidget(inquiryText(line.label, 13, 700, kitMainTextColor()));
                break;
            case InquiryCardLine::Kind::note:
                column->addWidget(inquiryText(line.label, 13, 400, kitSecondaryTextColor()));
                break;
            case InquiryCardLine::Kind::group: {
                const bool cheque = item.type == InquiryKind::unpaidChequePro;
                auto *box = new FilledBox(cheque ? QColor::fromRgba(kBouncedBox) : QColor(0xF5, 0xF7, 0xFA), 8,
                                          QMargins(10, 6, 10, 6));
                auto *inner = new QWidget;
                target = new QVBoxLayout(inner);
                target->setContentsMargins(0, 0, 0, 0);
                target->setSpacing(2);
                // A group without a label is just a box around its rows.
                if (!line.label.isEmpty()) target->addWidget(inquiryText(line.label, 13, 700, kitMainTextColor()));
                box->row()->addWidget(inner, 1);
                column->addWidget(box);
                break;
            }
            }
        }
    }
    card->row()->addWidget(body, 1);
    return card;
}

} // namespace

// Builds the page from top to bottom with empty texts and hidden parts, which the first render()
// fills in. The form is a child of the screen and ends with it.
AdvancedCreditInquiryScreen::AdvancedCreditInquiryScreen(QString contactNidHash, QString contactName, bool manual,
                                                         ProviderContainer *container, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AdvancedCreditInquiryScreen"));
    // Callers that pass no container get the application's own.
    if (!container) container = AppContainer::instance().container;
    m_form = new AdvancedInquiryForm(container, std::move(contactNidHash), std::move(contactName), manual, this);
    QPointer<AdvancedCreditInquiryScreen> self(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(AdvancedInquiryTexts::title);
    m_pdfAction = new CompactIconButton(AppIcon::named(QStringLiteral("picture_as_pdf")),
                                        AdvancedInquiryTexts::pdfTooltip, 24, kitMainTextColor(), [self] {
                                            if (self) self->downloadPdf();
                                        });
    m_pdfAction->setObjectName(QStringLiteral("inquiryPdfAction"));
    // Hidden until render() sees a response, since there is nothing to put into a PDF before that.
    m_pdfAction->setVisible(false);
    bar.actions = {m_pdfAction};
    outer->addWidget(new GlassAppBar(bar));

    auto *scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    column->setSpacing(0);
    scroll->setWidget(new ResponsiveContent(body, PageWidth::standard));

    // Whom the inquiry is about.
    auto *banner = new FilledBox(QColor::fromRgba(0x140047AB), 12, QMargins(14, 12, 14, 12));
    banner->setObjectName(QStringLiteral("inquiryContactBanner"));
    banner->row()->setSpacing(10);
    banner->row()->addWidget(
        new IconView(AppIcon::named(QStringLiteral("person")), 22, QColor::fromRgba(AdvancedInquiryTexts::kBrand)));
    // `contactName` was moved into the form above, so the name has to be read back from there.
    // Without a name the banner falls back to a general text, one for manual entry and one for a
    // contact.
    const QString who = !m_form->contactName().isEmpty() ? m_form->contactName()
                        : manual                         ? AdvancedInquiryTexts::manualBanner
                                                         : AdvancedInquiryTexts::contactBanner;
    auto *whoText = inquiryText(who, 15, 700, kitMainTextColor());
    whoText->setObjectName(QStringLiteral("inquiryContactName"));
    banner->row()->addWidget(whoText, 1);
    column->addWidget(banner);
    column->addSpacing(16);

    // The national id.
    AppTextField::Options nid;
    nid.labelText = AdvancedInquiryTexts::nationalIdLabel;
    nid.hintText = AdvancedInquiryTexts::nationalIdHint;
    nid.keyboardType = Qt::ImhDigitsOnly;
    nid.inputFormatters = {std::make_shared<PersianDigitInputFormatter>(10)};
    nid.digitDisplay = DigitDisplay::persian;
    nid.textDirection = Qt::LeftToRight;
    nid.prefixIcon = new IconView(AppIcon::named(QStringLiteral("badge")), 20, kitSecondaryTextColor());
    // Sits at the end of the national id field, and render() shows it only while the stored id is
    // being loaded.
    m_idProgress = new ProgressRing(QColor::fromRgba(AdvancedInquiryTexts::kBrand), 18);
    m_idProgress->setObjectName(QStringLiteral("inquiryIdProgress"));
    nid.suffixIcon = m_idProgress;
    nid.onChanged = [self](const QString &value) {
        if (self) self->m_form->setInput(InquiryInput::nationalId, value);
    };
    m_nationalId = new AppTextField(nid);
    m_nationalId->setObjectName(QStringLiteral("inquiryNationalId"));
    column->addWidget(m_nationalId);
    auto *helper =
        inquiryText(manual ? AdvancedInquiryTexts::nationalIdHelperManual : AdvancedInquiryTexts::nationalIdHelper, 12,
                    400, kitSecondaryTextColor());
    helper->setContentsMargins(12, 4, 12, 0);
    column->addWidget(helper);
    column->addSpacing(16);

    // The estimate.
    auto *cost = new FilledBox(QColor::fromRgba(0x1FF59E0B), 12, QMargins(12, 10, 12, 10));
    cost->setObjectName(QStringLiteral("inquiryCostBanner"));
    cost->row()->setSpacing(8);
    cost->row()->addWidget(
        new IconView(AppIcon::named(QStringLiteral("info")), 20, QColor::fromRgba(AdvancedInquiryTexts::kAmber)));
    m_costText = inquiryText(QString(), 13, 500, kitMainTextColor());
    m_costText->setObjectName(QStringLiteral("inquiryCostText"));
    cost->row()->addWidget(m_costText, 1);
    column->addWidget(cost);
    column->addSpacing(16);

    column->addWidget(inquiryText(AdvancedInquiryTexts::chooseHeading, 15, 700, kitMainTextColor()));
    column->addSpacing(8);
    // render() walks the same list and expects an entry in m_kinds for each kind in it, so both
    // loops have to use the same source.
    for (const InquiryKind type : allAdvancedInquiryTypes()) buildKind(type, column);
    column->addSpacing(16);

    AppButton::Options run;
    // A starting label only: render() sets the label, the loading state and the press handler from
    // the form's state.
    run.label = AdvancedInquiryTexts::runNone;
    run.icon = AppIcon::named(QStringLiteral("search"));
    m_run = new AppButton(run);
    m_run->setObjectName(QStringLiteral("inquiryRunButton"));
    column->addWidget(m_run);
    column->addSpacing(12);

    // m_error is declared as a plain QWidget, so its row is reached through casts below; they hold
    // because the object created here is a FilledBox.
    m_error = new FilledBox(QColor::fromRgba(0x1FE74C3C), 12, QMargins(12, 10, 12, 10));
    m_error->setObjectName(QStringLiteral("inquiryErrorBanner"));
    static_cast<FilledBox *>(m_error)->row()->setSpacing(8);
    static_cast<FilledBox *>(m_error)->row()->addWidget(
        new IconView(AppIcon::named(QStringLiteral("error")), 20, QColor::fromRgba(AdvancedInquiryTexts::kRed)));
    m_errorText = inquiryText(QString(), 13, 500, QColor::fromRgba(AdvancedInquiryTexts::kRed));
    m_errorText->setObjectName(QStringLiteral("inquiryErrorText"));
    static_cast<FilledBox *>(m_error)->row()->addWidget(m_errorText, 1);
    // The role goes with the Alert event that render() sends when a new message appears.
    KitAccessibility::setRole(m_error, QAccessible::AlertMessage);
    m_error->setVisible(false);
    column->addWidget(m_error);

    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("inquiryResults"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 8, 0, 0);
    m_resultsLayout->setSpacing(10);
    m_results->setVisible(false);
    column->addWidget(m_results);
    column->addStretch(1);

    // The order matters. The signal is connected first, then one render() by hand fills the blank
    // widgets, since no change has been reported yet. start() comes last, so whatever it changes
    // in the state finds a finished page.
    connect(m_form, &AdvancedInquiryForm::changed, this, &AdvancedCreditInquiryScreen::render);
    render();
    m_form->start();
}

// Makes the text field for one input of one kind. The input decides the texts, the digit handling
// and the form value it writes; the kind affects only the keyboard hints and the object name.
AppTextField *AdvancedCreditInquiryScreen::inputField(InquiryKind type, InquiryInput field) {
    QPointer<AdvancedCreditInquiryScreen> self(this);
    AppTextField::Options o;
    o.isDense = true;
    o.textDirection = Qt::LeftToRight;
    // IBANs, domains and codes aren't dictionary words, so predictive text and automatic capitals
    // would only spoil them.
    const bool noSuggestions = type == InquiryKind::ibanMatch || type == InquiryKind::ibanMatchPro ||
                               type == InquiryKind::enamad || type == InquiryKind::taxRecords ||
                               field == InquiryInput::cardNumber;
    o.keyboardType = noSuggestions ? Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase : Qt::ImhNone;
    // Turns the field into a digits-only one. It replaces the keyboard hints chosen above, so it
    // has to run after them; the switch calls it for the cheque id, the tax code and the card
    // number.
    const auto digits = [&o] {
        o.keyboardType = Qt::ImhDigitsOnly;
        o.inputFormatters = {std::make_shared<PersianDigitInputFormatter>()};
        o.digitDisplay = DigitDisplay::persian;
    };
    switch (field) {
    case InquiryInput::chequeId:
        o.labelText = AdvancedInquiryTexts::chequeId, o.hintText = AdvancedInquiryTexts::chequeIdHint, digits();
        break;
    case InquiryInput::trackingCode:
        o.labelText = AdvancedInquiryTexts::trackingCode, o.hintText = AdvancedInquiryTexts::trackingCodeHint;
        break;
    case InquiryInput::birthDate:
        o.labelText = AdvancedInquiryTexts::birthDate, o.hintText = AdvancedInquiryTexts::birthDateHint;
        break;
    case InquiryInput::iban:
        o.labelText = AdvancedInquiryTexts::iban, o.hintText = AdvancedInquiryTexts::ibanHint;
        break;
    case InquiryInput::domain:
        o.labelText = AdvancedInquiryTexts::domain, o.hintText = AdvancedInquiryTexts::domainHint;
        break;
    case InquiryInput::taxCode:
        o.labelText = AdvancedInquiryTexts::taxCode, o.hintText = AdvancedInquiryTexts::taxCodeHint, digits();
        break;
    case InquiryInput::cardNumber:
        o.labelText = AdvancedInquiryTexts::cardNumber, o.hintText = AdvancedInquiryTexts::cardNumberHint, digits();
        break;
    // The national id has its own field above the kinds, so no kind asks for it again.
    case InquiryInput::nationalId: break;
    }
    o.onChanged = [self, field](const QString &value) {
        if (self) self->m_form->setInput(field, value);
    };
    auto *edit = new AppTextField(o);
    // The kind is part of the name because one input can stand under several kinds, such as
    // cardNumber under three of them. The input appears as its enum number, so reordering
    // InquiryInput changes these names.
    edit->setObjectName(QStringLiteral("inquiryInput-%1-%2").arg(keyOf(type)).arg(int(field)));
    return edit;
}

// Adds a kind's card and, below it, its inputs, and records the widgets for render(). The check
// box is the one way in for a choice: a tap on the card toggles the box, and the box tells the
// form.
void AdvancedCreditInquiryScreen::buildKind(InquiryKind type, QVBoxLayout *column) {
    QPointer<AdvancedCreditInquiryScreen> self(this);
    KindWidgets w;
    auto *tile = new KindTile;
    tile->setObjectName(QStringLiteral("inquiryTile-") + keyOf(type));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(10);
    w.check = new QCheckBox;
    w.check->setObjectName(QStringLiteral("inquiryCheck-") + keyOf(type));
    // The box has no text of its own, as the name is a separate label, so a screen reader needs it
    // given here.
    w.check->setAccessibleName(label(type));
    QPalette palette = w.check->palette();
    palette.setColor(QPalette::Highlight, QColor::fromRgba(AdvancedInquiryTexts::kBrand));
    w.check->setPalette(palette);
    // Listens to toggled and not to clicked, because the card's tap calls toggle(), which emits no
    // clicked signal.
    connect(w.check, &QCheckBox::toggled, this, [self, type](bool on) {
        if (self) self->m_form->setChosen(type, on);
    });
    QPointer<QCheckBox> box(w.check);
    tile->onTap = [box] {
        if (box) box->toggle();
    };
    row->addWidget(w.check, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(inquiryText(label(type), 14, 600, kitMainTextColor()));
    w.price = inquiryText(QString(), 12, 400, kitSecondaryTextColor());
    w.price->setObjectName(QStringLiteral("inquiryPrice-") + keyOf(type));
    texts->addWidget(w.price);
    row->addLayout(texts, 1);
    w.tile = tile;
    column->addWidget(tile);
    column->addSpacing(8);

    w.inputs = new QWidget;
    auto *inputs = new QVBoxLayout(w.inputs);
    inputs->setContentsMargins(24, 0, 0, 10);
    inputs->setSpacing(10);
    // Creates a field, places it and records it in w.fields, the list through which render() later
    // fills it.
    const auto add = [&](InquiryInput field) {
        AppTextField *edit = inputField(type, field);
        inputs->addWidget(edit);
        w.fields.append({field, edit});
    };
    // Decides which inputs appear under a ticked kind. A kind that reaches the default has none,
    // and its container is removed below.
    switch (type) {
    case InquiryKind::chequeColor: {
        auto *line = new QHBoxLayout;
        line->addWidget(inquiryText(AdvancedInquiryTexts::company, 13, 500, kitMainTextColor()), 1);
        w.company = new AppSwitch(
            false,
            [self](bool on) {
                if (self) self->m_form->setCompany(on);
            },
            AdvancedInquiryTexts::company);
        w.company->setObjectName(QStringLiteral("inquiryCompany"));
        line->addWidget(w.company);
        inputs->addLayout(line);
        break;
    }
    case InquiryKind::chequeInfo: add(InquiryInput::chequeId); break;
    case InquiryKind::license: add(InquiryInput::trackingCode); break;
    case InquiryKind::ibanMatch:
        add(InquiryInput::birthDate);
        add(InquiryInput::iban);
        break;
    case InquiryKind::ibanMatchPro: add(InquiryInput::iban); break;
    case InquiryKind::enamad: add(InquiryInput::domain); break;
    case InquiryKind::taxRecords: add(InquiryInput::taxCode); break;
    case InquiryKind::bankCardInfo:
    case InquiryKind::cardInfo:
    case InquiryKind::cardToIban: add(InquiryInput::cardNumber); break;
    default: break;
    }
    // The company switch counts as an input although it isn't in w.fields: chequeColor has no text
    // field and still keeps its container.
    const bool hasInputs = w.company || !w.fields.isEmpty();
    if (hasInputs) {
        // Starts hidden, because the inputs show only while their kind is ticked.
        w.inputs->setVisible(false);
        column->addWidget(w.inputs);
    } else {
        // The container was never added to a layout and so has no parent that would delete it. The
        // null pointer left behind tells render() that there is nothing to show or hide.
        delete w.inputs;
        w.inputs = nullptr;
    }
    // The hash stores a copy of w, so this has to come last: a pointer set in w afterwards would
    // not reach render().
    m_kinds.insert(int(type), w);
}

// Writes the whole state into the widgets, whichever part of it changed. It runs on every change
// of the form, keystrokes included, so each step has to be harmless when nothing differs.
void AdvancedCreditInquiryScreen::render() {
    const AdvancedInquiryFormState &s = m_form->state();
    // Text that already matches is left alone, so that a keystroke isn't answered by setting the
    // same text over it.
    if (m_nationalId->text() != s.input(InquiryInput::nationalId))
        m_nationalId->setText(s.input(InquiryInput::nationalId));
    m_idProgress->setVisible(s.loadingStoredId);

    const int chosen = int(s.chosen.size());
    m_costText->setText(chosen == 0 ? AdvancedInquiryTexts::costNone
                                    : formatPersianInt(chosen) + AdvancedInquiryTexts::costChosenSuffix +
                                          formatPriceCoinsFromToman(s.estimatedCost()));
    for (const InquiryKind type : allAdvancedInquiryTypes()) {
        // operator[] would insert an entry full of null pointers for an unknown kind, and the next
        // line would then dereference one; buildKind() must have run for every kind in the list.
        KindWidgets &w = m_kinds[int(type)];
        const bool ticked = s.isChosen(type);
        if (w.check->isChecked() != ticked) {
            // Without the blocker setChecked() would emit toggled and call the form's setChosen()
            // from inside this render. The box still repaints, as that doesn't depend on its
            // signals.
            const QSignalBlocker block(w.check);
            w.check->setChecked(ticked);
        }
        static_cast<KindTile *>(w.tile)->setTicked(ticked);
        w.price->setText(formatPriceCoinsFromToman(s.priceOf(type)));
        if (w.inputs) w.inputs->setVisible(ticked);
        // Inputs belong to the form and not to a kind, so kinds share them: an IBAN typed under
        // ibanMatch is copied here into the field of ibanMatchPro as well.
        for (const auto &[field, edit] : w.fields)
            if (edit->text() != s.input(field)) edit->setText(s.input(field));
        if (w.company && w.company->isOn() != s.isCompany) w.company->setOn(s.isCompany);
    }

    m_run->setLabel(chosen == 0 ? AdvancedInquiryTexts::runNone
                                : AdvancedInquiryTexts::runPrefix + formatPriceCoinsFromToman(s.estimatedCost()) +
                                      AdvancedInquiryTexts::runSuffix);
    m_run->setLoading(s.running);
    QPointer<AdvancedCreditInquiryScreen> self(this);
    // When canRun() is false the button gets an empty function, so a press can't start an inquiry.
    // Otherwise the run is detached, because a press handler can't wait for it.
    m_run->setOnPressed(s.canRun() ? std::function<void()>([self] {
        if (self) runDetached(self->m_form->run(), QStringLiteral("advanced inquiry"));
    })
                                   : std::function<void()>());

    const bool errorShown = s.error.has_value();
    // An error is fresh when the banner was hidden or the text is another one; the same message
    // seen again on a later render is neither announced nor scrolled to. isHidden() looks at the
    // banner's own flag, whereas isVisible() would also be false while the page itself isn't on
    // screen and would make each render look fresh.
    const bool freshError = errorShown && (m_error->isHidden() || m_errorText->text() != *s.error);
    if (freshError) m_errorText->setText(*s.error);
    // Has to come before the alert and the scrolling, which both need the banner to be shown.
    m_error->setVisible(errorShown);
    if (freshError) {
        QAccessibleEvent alert(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        // The message stands under the run button, below the fold of a phone's window: it
        // may say that the wallet was charged without an answer, so the page shows it.
        bringIntoView(m_error, ScrollTo::whole);
    }
    m_pdfAction->setVisible(s.response.has_value());
    renderResults(s);
}

// Redraws the result cards, but only when the response, the prices or the shown flag differ from
// the last drawing. render() calls it for each keystroke, and without the early return the cards
// would be rebuilt every time. Prices are compared because the chips on the cards show them.
void AdvancedCreditInquiryScreen::renderResults(const AdvancedInquiryFormState &s) {
    if (s.response == m_shownResponse && s.prices == m_shownPrices && m_resultsShown == s.response.has_value()) return;
    // Must be worked out before m_shownResponse is overwritten below. A change of prices alone
    // redraws the cards but isn't fresh, so the page doesn't jump.
    const bool fresh = s.response.has_value() && s.response != m_shownResponse;
    m_shownResponse = s.response;
    m_shownPrices = s.prices;
    m_resultsShown = s.response.has_value();
    // takeAt() hands over the layout item, which is deleted here, but not the widget in it. The
    // widgets go through deleteLater(), so one that is still handling an event isn't destroyed in
    // the middle of it.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    m_results->setVisible(m_resultsShown);
    if (!s.response) return;
    auto *heading = inquiryText(AdvancedInquiryTexts::resultsHeading, 15, 700, kitMainTextColor());
    heading->setObjectName(QStringLiteral("inquiryResultsHeading"));
    m_resultsLayout->addWidget(heading);
    // Ten rials make one toman, so a charge of 250000 rials is passed on as 25000 toman.
    auto *total = inquiryText(AdvancedInquiryTexts::totalPrefix +
                                  formatCoinsFromToman(double(s.response->totalChargedRials / 10)),
                              13, 400, kitSecondaryTextColor());
    total->setObjectName(QStringLiteral("inquiryTotal"));
    m_resultsLayout->addWidget(total);
    // Cards keep the order of the response, and each gets its kind's price from the current state.
    for (const InquiryResultItem &item : s.response->results)
        m_resultsLayout->addWidget(inquiryResultCard(item, s.priceOf(item.type)));
    // Only a new answer moves the page to its results.
    if (fresh) bringIntoView(heading, ScrollTo::top);
}

void AdvancedCreditInquiryScreen::bringIntoView(QWidget *target, ScrollTo where) {
    // Once laid out, the page scrolls so that the target stands at the top (the results,
    // which come at the page's end) or, the least it must, shows whole (a message). The
    // page's layout and the scroll bar's range follow its new content through a chain of
    // posted layout requests, which are all delivered first: a range not yet grown would stop
    // the page short of the target.
    QPointer<QScrollArea> scroll(m_scroll);
    // A later render may replace the results before the timer fires, and the target would then be
    // gone.
    QPointer<QWidget> guard(target);
    // With `this` as context the timer is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [scroll, guard, where] {
        if (!scroll || !guard || !scroll->widget()) return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (where == ScrollTo::whole) {
            // Keeps 12 pixels free above and below the message and doesn't move the page if it is
            // already whole in view.
            scroll->ensureWidgetVisible(guard, 0, 12);
            return;
        }
        // The position within the scrolled page, less 12 pixels of air: a heading at 900 asks for
        // 888, and if the bar ends at 700 the clamp stops it there.
        const int top = guard->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12;
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(std::clamp(top, bar->minimum(), bar->maximum()));
    });
}

void AdvancedCreditInquiryScreen::downloadPdf() {
    runDetached(downloadFlow(QPointer(this)), QStringLiteral("advanced inquiry pdf"));
}

// Static, so that the suspended coroutine holds a guarded pointer and not `this`. The user may
// close the page during the download, hence the second check after the wait. Without a notice
// nothing is shown; a failure differs from other notices by its red colour.
QCoro::Task<void> AdvancedCreditInquiryScreen::downloadFlow(QPointer<AdvancedCreditInquiryScreen> self) {
    if (!self) co_return;
    const std::optional<InquiryPdfNotice> notice = co_await self->m_form->downloadPdf();
    if (!self || !notice) co_return;
    if (notice->failed)
        showSnackBar(self, notice->message, QColor::fromRgba(AdvancedInquiryTexts::kRed));
    else
        showSnackBar(self, notice->message);
}
