/*
 * Builds the page for entering a new transaction and keeps its widgets in step with a form
 * notifier, m_form. Buttons, the numpad, text editors, the goods-line editor and the installment
 * plan push their changes into the form; its changed signal runs render(), which reads the state
 * back into the widgets. The form has to exist before the widgets are built, and the widgets
 * before the signal is connected. Saving passes the plan as it stands on screen to the form, may
 * ask the user a question and submit a second time, and then shows the outcome. Callbacks and
 * coroutines that can outlast the page hold it through a QPointer and check that before touching
 * it.
 */
#include "features/seller/presentation/screens/new_transaction_screen.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/provider.h"
#include "core/utils/number_format.h"
#include "core/utils/safe_numeric.h"
#include "core/validation/text_input_formatters.h"
#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/new_transaction_form.h"
#include "features/seller/presentation/widgets/form_helpers.h"
#include "features/seller/presentation/widgets/transaction_attachments_row.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/block_layout.h"
#include "shared/widgets/connectivity_status_dot.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Options are written with designated initialisers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Both colours are opaque; the light fills and borders are derived from them with withOpacity().
// The debit colour also marks the backspace key of the numpad, and the credit colour the snack bar
// of a saved transaction.
constexpr QRgb kDebitColor = 0xFFE74C3C;
constexpr QRgb kCreditColor = 0xFF22C55E;

// Anything that is not debit is treated as credit. typeText() and typeArrow() make the same
// two-way choice, so a further type needs a change in all three.
QColor typeColour(TransactionType type) {
    return fromArgb(type == TransactionType::debit ? kDebitColor : kCreditColor);
}
QString typeText(TransactionType type) {
    return type == TransactionType::debit ? NewTxTexts::debit : NewTxTexts::credit;
}
QString typeArrow(TransactionType type) {
    return type == TransactionType::debit ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward");
}

// Ties a business type to its chip's label and icon and to the label of the note field. The note
// label is empty for goods, because render() hides the note then and shows the goods lines
// instead.
struct BusinessTypeLook {
    TransactionBusinessType type;
    QString label;
    QString icon;
    QString noteLabel;
};

// The order of this list is the order of the chips, and render() matches chip i with entry i, so
// both must come from this one list. It is built on the first call and returned by reference
// afterwards.
const QList<BusinessTypeLook> &businessTypes() {
    static const QList<BusinessTypeLook> looks{
        {TransactionBusinessType::goods, NewTxTexts::goods, QStringLiteral("shopping_bag"), QString()},
        {TransactionBusinessType::service, NewTxTexts::service, QStringLiteral("handyman"), NewTxTexts::serviceNote},
        {TransactionBusinessType::loanGiven, NewTxTexts::loanGiven, QStringLiteral("savings"),
         NewTxTexts::loanGivenNote},
        {TransactionBusinessType::loanTaken, NewTxTexts::loanTaken, QStringLiteral("account_balance"),
         NewTxTexts::loanTakenNote},
        {TransactionBusinessType::salary, NewTxTexts::salary, QStringLiteral("payments"), NewTxTexts::salaryNote},
        {TransactionBusinessType::rent, NewTxTexts::rent, QStringLiteral("house"), NewTxTexts::rentNote},
        {TransactionBusinessType::other, NewTxTexts::other, QStringLiteral("more_horiz"), NewTxTexts::otherNote},
    };
    return looks;
}

// Searches the table from the start. Goods gives an empty label, while a type that has no entry
// falls through to the note label of the "other" type.
QString noteLabelOf(TransactionBusinessType type) {
    for (const BusinessTypeLook &look : businessTypes())
        if (look.type == type) return look.noteLabel;
    return NewTxTexts::otherNote;
}

// The first character of a name (nothing for an empty name).
QString initialOf(const QString &name) { return name.trimmed().isEmpty() ? QString() : name.trimmed().left(1); }

// A round badge with a name's first character.
class InitialBadge : public QWidget {
public:
    explicit InitialBadge(QString initial) : m_initial(std::move(initial)) {
        // The fixed square keeps the ellipse drawn in paintEvent() a circle.
        setFixedSize(40, 40);
        // The letter only repeats the start of a name that stands next to the badge, so the badge
        // is marked as decoration.
        KitAccessibility::setDecorative(this);
    }
    void setInitial(const QString &initial) {
        m_initial = initial;
        // The letter is painted by hand, so a new one becomes visible only with a repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(fromArgb(AppPalette::primary), 0.1));
        p.drawEllipse(QRectF(rect()));
        p.setFont(kitTextStyle(16, 700, fromArgb(AppPalette::primary)).font());
        // The circle was drawn without a pen to have no outline; the letter needs one again.
        p.setPen(fromArgb(AppPalette::primary));
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// A labelled field of several lines around `edit`, named by its label and described by its
// hint, with the count of its characters under it.
InputDecorator *multilineField(FormattedTextEdit *edit, const QString &label, const QString &hint, int maxRunes) {
    edit->setFont(AppTextField::editorStyle().font());
    setRightToLeftText(edit);
    edit->setAccessibleName(label);
    auto *field = new InputDecorator(edit, {.label = label, .hint = hint});
    // Keeps the decorator in step with the text: whether there is content, and the character
    // count. maxRunes only feeds the counter here; the limit itself comes from the formatter the
    // caller gave the editor, so the two numbers must agree.
    const auto update = [field, edit, maxRunes] {
        field->setHasContent(!edit->toPlainText().isEmpty());
        field->setCounterText(lengthCounterText(edit->toPlainText(), maxRunes));
    };
    // textChanged does not fire for the text already present, so the first state is set by hand.
    update();
    // The field is the context object of the connection, so the lambda is no longer called once
    // the field is destroyed.
    QObject::connect(edit, &QPlainTextEdit::textChanged, field, update);
    return field;
}

} // namespace

// One side of the type toggle: tinted with its colour when selected, grey-bordered otherwise.
class TypeToggleButton : public TapButton {
public:
    TypeToggleButton(const QString &label, const QString &icon, QColor colour) : m_icon(icon), m_colour(colour) {
        setText(label);
        setCheckable(true);
        KitAccessibility::setSelectable(this);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(140, 52); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        // The stroke lies centred on its path, so the path is inset by half the pen width to stay
        // inside the widget. A selected button of 140 by 52 has a pen of 2 and a path of 138 by 50
        // starting at (1, 1).
        const qreal pen = on ? 2 : 1;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);
        if (on) p.fillPath(path, withOpacity(m_colour, 0.12));
        p.setPen(QPen(on ? m_colour : fromArgb(AppPalette::border), pen));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 12);
        const TextStyle style = kitTextStyle(15, on ? 700 : 400, on ? m_colour : kitMainTextColor());
        const QFontMetricsF fm(style.font());
        const qreal iconSize = 20;
        // Icon, gap and label are centred as one group, with the icon on the reading side. With a
        // width of 140 and a label 40 wide, content is 66 and x is 37. Left to right, the icon
        // covers 37 to 57 and the label 63 to 103; right to left, the label covers 37 to 77 and
        // the icon 83 to 103.
        const qreal content = iconSize + 6 + fm.horizontalAdvance(text());
        const qreal x = (width() - content) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF iconBox(rtl ? x + content - iconSize : x, (height() - iconSize) / 2, iconSize, iconSize);
        const QRectF labelBox(rtl ? x : x + iconSize + 6, 0, content - iconSize - 6, height());
        paintIcon(p, iconBox, AppIcon::named(m_icon), iconSize, m_colour, Qt::LeftToRight);
        p.setFont(style.font());
        p.setPen(style.color);
        // The label box is exactly as wide as the measured text, so a pixel on each side leaves
        // room for rounding.
        p.drawText(labelBox.adjusted(-1, 0, 1, 0), Qt::AlignCenter, text());
    }

private:
    QString m_icon;
    QColor m_colour;
};

// The customer selector: a bordered box with the chosen customer (or "انتخاب مشتری").
class ContactSelectorBox : public TapButton {
public:
    // The button's own text stays empty; what is seen are child widgets in a row, above the box
    // painted in paintEvent(). Badge and person icon share the leading place, and setContact()
    // shows one of them at a time.
    ContactSelectorBox() {
        setObjectName(QStringLiteral("contact-selector"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(64);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        m_badge = new InitialBadge(QString());
        m_person = new IconView(AppIcon::named(QStringLiteral("person")), 24, fromArgb(AppPalette::mutedText));
        m_name = new StyledText(QString(), kitTextStyle(15, 500, kitMainTextColor()));
        m_name->setObjectName(QStringLiteral("contact-name"));
        m_name->setMaxLines(1);
        // The children cover much of the button. Letting mouse events pass through them makes a
        // click on the name or an icon reach the button itself.
        for (QWidget *w :
             {static_cast<QWidget *>(m_badge), static_cast<QWidget *>(m_person), static_cast<QWidget *>(m_name)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_badge);
        row->addWidget(m_person);
        row->addWidget(m_name, 1);
        auto *arrow =
            new IconView(AppIcon::named(QStringLiteral("arrow_drop_down")), 24, fromArgb(AppPalette::secondaryText));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
    }
    // Switches between the two looks of the box. Without a contact the person icon and a muted
    // prompt are shown; with one, its initial and its name in the main text colour. The style is
    // set in both branches because the same label serves both.
    void setContact(const std::optional<domain::Contact> &contact) {
        m_badge->setVisible(contact.has_value());
        m_person->setVisible(!contact);
        if (contact) {
            m_badge->setInitial(initialOf(contact->name));
            m_name->setText(contact->name);
            m_name->setTextStyle(kitTextStyle(15, 500, kitMainTextColor()));
        } else {
            m_name->setText(NewTxTexts::chooseCustomer);
            m_name->setTextStyle(kitTextStyle(15, 400, fromArgb(AppPalette::mutedText)));
        }
        // The visible name belongs to a child label, so the button has to be given its accessible
        // name separately, and again on each change.
        setAccessibleName(contact ? contact->name : NewTxTexts::chooseCustomer);
    }
    StyledText *nameText() const { return m_name; }
    QSize sizeHint() const override { return QSize(300, 64); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, AppTheme::current().colorScheme.surface);
        if (hasFocus() || isHovered()) p.fillPath(path, withOpacity(fromArgb(AppPalette::primary), 0.04));
        p.setPen(QPen(fromArgb(AppPalette::border), 1));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 12);
    }

private:
    InitialBadge *m_badge;
    IconView *m_person;
    StyledText *m_name;
};

// One key of the numpad: its text (or the backspace icon), 52 high, rounded 10.
class NumpadKey : public TapButton {
public:
    explicit NumpadKey(const QString &key) : m_key(key) {
        setObjectName(QStringLiteral("numpad-") + key);
        // The face shows the converted numeral, while m_key keeps the original text that key() is
        // matched against. The backspace key has no text, so its tooltip has to say what it does.
        setText(key == QLatin1String("del") ? QString() : toPersianNumeral(key));
        if (key == QLatin1String("del")) setToolTip(NewTxTexts::backspace);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString &key() const { return m_key; }
    QSize sizeHint() const override { return QSize(90, 52); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // No inset is needed here, because the shape is only filled and has no border stroke.
        path.addRoundedRect(QRectF(rect()), 10, 10);
        const bool del = m_key == QLatin1String("del");
        const QColor red = fromArgb(kDebitColor);
        p.fillPath(path, del ? withOpacity(red, 0.08) : fromArgb(AppPalette::fieldFill));
        // Pressed is darker than focused or hovered (alpha 24 against 10). isDown() is tested on
        // its own as well, so a press shows even when the key has neither focus nor hover.
        if (isDown() || hasFocus() || isHovered()) p.fillPath(path, QColor(0, 0, 0, isDown() ? 24 : 10));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
        if (del) {
            paintIcon(p, QRectF(rect()), AppIcon::named(QStringLiteral("backspace")), 24, red, layoutDirection());
            return;
        }
        p.setFont(kitTextStyle(22, 600, kitMainTextColor()).font());
        p.setPen(kitMainTextColor());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString m_key;
};

// Four rows of three keys; each key sends its own text ("del" for backspace).
class AmountNumpad : public QWidget {
public:
    explicit AmountNumpad(std::function<void(const QString &)> onKey) {
        setObjectName(QStringLiteral("numpad"));
        setLayoutDirection(Qt::LeftToRight); // digits keep their calculator order
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        // The position in this list decides the cell, as the grid is filled row by row.
        const QStringList keys{"7", "8", "9", "4", "5", "6", "1", "2", "3", "000", "0", "del"};
        for (int i = 0; i < keys.size(); ++i) {
            auto *key = new NumpadKey(keys.at(i));
            const QString sent = keys.at(i);
            // The key's text is captured by value, since the loop's variable is gone when the
            // click comes.
            connect(key, &QAbstractButton::clicked, this, [onKey, sent] { onKey(sent); });
            // Row is i / 3 and column i % 3: "0" has index 10 and so lands in row 3, column 1,
            // with "000" on its left and "del" on its right.
            grid->addWidget(key, i / 3, i % 3);
            m_keys.append(key);
        }
    }
    // Compares with the text a key sends, not with the numeral it shows, and gives null for a text
    // that no key has.
    QWidget *key(const QString &value) const {
        for (NumpadKey *k : m_keys)
            if (k->key() == value) return k;
        return nullptr;
    }

private:
    QList<NumpadKey *> m_keys;
};

namespace {

// The customer picker: a search field over the shared customer list and one row per
// customer it lets through; a tap closes the sheet with that customer's position.
class ContactPickerSheet : public QWidget {
public:
    // Typing does not filter rows here. It sets the query on the shared list provider, whose
    // change comes back through listen() and makes render() build the rows again. With a null
    // container there is no listener, and the sheet stays on its progress ring.
    explicit ContactPickerSheet(ProviderContainer *container) : m_container(container) {
        setObjectName(QStringLiteral("contact-picker-sheet"));
        setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 0, 12, 12);
        column->addWidget(new GlassSheetHandle, 0, Qt::AlignHCenter);
        QPointer<ContactPickerSheet> self(this);
        auto *search = new AppTextField({.hintText = NewTxTexts::searchByName,
                                         .prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20,
                                                                    fromArgb(AppPalette::secondaryText)),
                                         .onChanged = [self](const QString &text) {
                                             // Both pointers are checked, as the sheet or the
                                             // container may be gone when the text changes.
                                             if (self && self->m_container)
                                                 contactListProvider.notifier(*self->m_container)->setQuery(text);
                                         }});
        search->setObjectName(QStringLiteral("contact-search"));
        search->lineEdit()->setAccessibleName(NewTxTexts::searchByName);
        column->addWidget(search);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *list = new QWidget;
        m_rows = new QVBoxLayout(list);
        m_rows->setContentsMargins(0, 8, 0, 0);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        if (m_container) {
            // The list shares the customer list's query and filter; the query typed here stays
            // set after the sheet closes.
            m_container->listen(contactListProvider, this, [self](const AsyncValue<ContactListState> &) {
                if (self) self->render();
            });
        }
        // Draws whatever the provider holds at opening, without waiting for its next change. It
        // has to come after m_rows is created.
        render();
    }
    QList<domain::Contact> shown() const { return m_shown; }
    // Called with the tapped customer before the sheet's route is closed. The reference points
    // into m_shown, so a receiver that needs the customer later must copy it.
    std::function<void(const domain::Contact &)> onChoose;

private:
    void render() {
        // The rows and m_shown are emptied together, because each row's click handler holds an
        // index into m_shown. A row left over from an earlier list would pick a different
        // customer.
        clearRebuiltLayout(m_rows);
        m_shown.clear();
        const AsyncValue<ContactListState> state =
            m_container ? m_container->read(contactListProvider) : AsyncValue<ContactListState>::loading();
        // A value already at hand wins over a running reload or an error: the ring and the message
        // appear only when there is no list to show.
        if (state.isLoading() && !state.hasValue()) {
            m_rows->addWidget(new ProgressRing(fromArgb(AppPalette::primary), 28), 0, Qt::AlignCenter);
        } else if (state.hasError() && !state.hasValue()) {
            auto *message =
                new StyledText(userFacingErrorMessage(state.error()), kitTextStyle(14, 400, kitSecondaryTextColor()));
            message->setAlignment(Qt::AlignCenter);
            m_rows->addWidget(message);
        } else {
            // Keeps its own list of the customers shown, so the indexes held by the rows stay
            // valid until the next render().
            m_shown = state.value()->filtered();
            for (int i = 0; i < m_shown.size(); ++i) {
                const domain::Contact &c = m_shown.at(i);
                auto *row = new QPushButton;
                row->setObjectName(QStringLiteral("contact-row"));
                row->setFlat(true);
                // The button carries the name as its text, but the style sheet below makes that
                // text transparent; what the user sees is the label laid over it.
                row->setText(c.name);
                row->setAccessibleName(c.name);
                auto *box = new QHBoxLayout(row);
                box->setContentsMargins(8, 4, 8, 4);
                box->addWidget(new InitialBadge(initialOf(c.name)));
                auto *name = new StyledText(c.name, kitTextStyle(15, 400, kitMainTextColor()));
                // Lets a click on the name reach the row's button.
                name->setAttribute(Qt::WA_TransparentForMouseEvents);
                box->addWidget(name, 1);
                row->setMinimumHeight(56);
                row->setStyleSheet(QStringLiteral("QPushButton{color:transparent;text-align:right;border:none}"));
                QPointer<ContactPickerSheet> self(this);
                connect(row, &QAbstractButton::clicked, this, [self, i] {
                    if (!self) return;
                    // The customer is handed over before close(), since closing lets the waiting
                    // selectContact() go on, and that reads the customer.
                    if (self->onChoose) self->onChoose(self->m_shown.at(i));
                    if (GlassModalRoute *route = GlassModalRoute::of(self)) route->close(i);
                });
                m_rows->addWidget(row);
            }
        }
        // Takes up the remaining height so that a short list stays at the top.
        m_rows->addStretch(1);
    }

    // Becomes null by itself if the container is destroyed first; the code that uses it checks for
    // that.
    QPointer<ProviderContainer> m_container;
    QVBoxLayout *m_rows;
    // The customers on screen, in the order of their rows.
    QList<domain::Contact> m_shown;
};

} // namespace

NewTransactionScreen::NewTransactionScreen(std::optional<domain::Contact> contact, ProviderContainer *container,
                                           QWidget *parent)
    : QWidget(parent), m_container(container) {
    setObjectName(QStringLiteral("NewTransactionScreen"));
    // The form comes first: buildPage() reads its opening time, and the widget callbacks write to
    // it.
    m_form = pageForm(newTransactionFormProvider, container, this);
    m_form->start(std::move(contact));
    // The goods-line editor is given the address of this list in buildPage(), so it is filled
    // before that.
    m_lineDrafts = m_form->state().lines;
    buildPage();
    // Connected only after buildPage(), because render() uses widget pointers that are set there.
    connect(m_form.get(), &NotifierBase::changed, this, &NewTransactionScreen::render);
    // Nothing has changed yet to trigger a render, so the widgets get the form's initial state by
    // hand.
    render();
}

NewTransactionScreen::~NewTransactionScreen() {
    // A save still running is not answered on a page that is gone.
    disconnect(m_form.get(), nullptr, this, nullptr);
    // Comes after the disconnect, so that a change signalled during disposal cannot run render()
    // on a page being destroyed.
    m_form->dispose();
}

// Creates the widgets from top to bottom and wires their input to the form. It leaves
// state-dependent texts, colours and visibility to render(), so a widget pointer that render()
// uses has to be set in here.
void NewTransactionScreen::buildPage() {
    auto *outer = columnLayout(this);
    auto *title = new StyledText(NewTxTexts::title, kitTextStyle(16, 700, fromArgb(AppPalette::text)));
    outer->addWidget(new GlassAppBar({.title = title, .actions = {new ConnectivityStatusDot(m_container)}}));

    // The scroll view stands inside the width limit, so it follows the column's height as
    // lines are added and the installment plan opens.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("new-transaction-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    outer->addWidget(new ResponsiveContent(scroll, PageWidth::form), 1);

    QPointer<NewTransactionScreen> self(this);
    column->addWidget(buildTypeToggle());
    column->addWidget(buildBusinessTypePicker());

    // Goods lines flow one way, from the editor to the form. render() only shows or hides this
    // editor and does not pass the form's lines back to it.
    m_linesEditor = new TransactionLineItemsEditor({.lines = &m_lineDrafts,
                                                    .onChanged =
                                                        [self](const QList<GoodsLineDraft> &lines) {
                                                            if (self) self->m_form->setLines(lines);
                                                        },
                                                    .container = m_container});
    column->addWidget(m_linesEditor);
    // The formatter's limit and the count given to multilineField() have to be the same 512, or
    // the counter would promise another length than the editor accepts.
    m_detailNoteEdit = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(512), 4);
    // The service label is only a starting value; render() sets the label that fits the chosen
    // business type whenever the note is visible.
    m_detailNote = multilineField(m_detailNoteEdit, noteLabelOf(TransactionBusinessType::service),
                                  NewTxTexts::detailNoteHint, 512);
    m_detailNote->setObjectName(QStringLiteral("detail-note"));
    // The text goes only from the editor to the form. render() does not write it back, so the
    // cursor is left alone while the user types.
    connect(m_detailNoteEdit, &QPlainTextEdit::textChanged, this,
            [this] { m_form->setDetailNote(m_detailNoteEdit->toPlainText()); });
    column->addWidget(m_detailNote);

    m_contactBox = new ContactSelectorBox;
    connect(m_contactBox, &QAbstractButton::clicked, this, [self] {
        if (self) runDetached(self->selectContact(), QStringLiteral("contact picker"));
    });
    column->addWidget(m_contactBox);

    column->addWidget(buildAmountDisplay());
    // The numpad holds no amount of its own. The form works out the new text from each key, and
    // the display follows through render().
    m_numpad = new AmountNumpad([self](const QString &key) {
        if (self) self->m_form->pressKey(key);
    });
    column->addWidget(m_numpad);

    m_descriptionEdit = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(512), 2);
    m_description = multilineField(m_descriptionEdit, NewTxTexts::descriptionLabel, NewTxTexts::descriptionHint, 512);
    m_description->setObjectName(QStringLiteral("description"));
    connect(m_descriptionEdit, &QPlainTextEdit::textChanged, this,
            [this] { m_form->setDescription(m_descriptionEdit->toPlainText()); });
    column->addWidget(m_description);

    m_attachmentsRow =
        new TransactionAttachmentsRow({.onAdd =
                                           [self] {
                                               if (self)
                                                   runDetached(self->pickAttachment(), QStringLiteral("attachment"));
                                           },
                                       .onRemove =
                                           [self](int index) {
                                               if (self) self->m_form->removeAttachment(index);
                                           }});
    column->addWidget(m_attachmentsRow);

    InstallmentScheduleEditor::Options plan;
    // A plan has at least one installment and at most kMaxInstallments. The principal is not set
    // here; renderAmount() supplies it during the first render.
    plan.initialCount = 1;
    plan.minCount = 1;
    plan.maxCount = kMaxInstallments;
    plan.title = NewTxTexts::installmentCard;
    // Uses the opening moment kept by the form instead of reading the clock again.
    plan.firstDate = JalaliDate::fromDateTime(m_form->openedAt());
    // Both callbacks end in planChanged(), which reads the switch and the count from the editor,
    // so the values passed in are ignored.
    plan.onEnabledChanged = [self](bool) {
        if (self) self->planChanged();
    };
    plan.onCountChanged = [self](int) {
        if (self) self->planChanged();
    };
    m_installments = new InstallmentScheduleEditor(plan);
    m_installments->setObjectName(QStringLiteral("installment-plan"));
    auto *card = new FilledBox(AppTheme::current().colorScheme.surface, 26, QMargins(16, 8, 16, 12));
    card->setBorder(fromArgb(AppPalette::border));
    card->row()->addWidget(m_installments, 1);
    column->addWidget(card);

    column->addWidget(buildPreviewCard());
    column->addStretch(1);

    // The bar is added to the outer column and not to the scrolled body, so the submit button
    // stays in view while the page scrolls.
    auto *bar = new QWidget;
    auto *barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 12);
    // Created without a handler; renderPreview() sets or clears it on each render.
    m_submit = new AppButton({.label = NewTxTexts::submit});
    m_submit->setObjectName(QStringLiteral("submit-transaction"));

    barRow->addWidget(new ResponsiveContent(m_submit, PageWidth::form, QMargins()));
    outer->addWidget(bar);
}

QWidget *NewTransactionScreen::buildTypeToggle() {
    QHBoxLayout *row = nullptr;
    // rowBlock() returns the box and hands its layout back through the row argument, which is null
    // until then.
    auto *box = rowBlock(row, 12);
    m_debitButton = new TypeToggleButton(NewTxTexts::debit, typeArrow(TransactionType::debit), fromArgb(kDebitColor));
    m_debitButton->setObjectName(QStringLiteral("type-debit"));
    m_creditButton =
        new TypeToggleButton(NewTxTexts::credit, typeArrow(TransactionType::credit), fromArgb(kCreditColor));
    m_creditButton->setObjectName(QStringLiteral("type-credit"));
    // A click only tells the form. Which side is checked is set by render() from the form's type.
    connect(m_debitButton, &QAbstractButton::clicked, this, [this] { m_form->setType(TransactionType::debit); });
    connect(m_creditButton, &QAbstractButton::clicked, this, [this] { m_form->setType(TransactionType::credit); });
    row->addWidget(m_debitButton, 1);
    row->addWidget(m_creditButton, 1);
    return box;
}

QWidget *NewTransactionScreen::buildBusinessTypePicker() {
    QVBoxLayout *column = nullptr;
    auto *box = columnBlock(column, 8);
    column->addWidget(new StyledText(NewTxTexts::businessTypeHeading, kitTextStyle(14, 700, kitMainTextColor())));
    auto *chips = new QWidget;
    auto *wrap = new WrapLayout(chips, 8, 8);
    for (const BusinessTypeLook &look : businessTypes()) {
        const TransactionBusinessType type = look.type;
        auto *chip =
            new AppFilterChip({.label = look.label, .onSelected = [this, type](bool) { setBusinessType(type); }},
                              AppIcon::named(look.icon), false);
        chip->setObjectName(QStringLiteral("business-") + toWire(type));
        wrap->addWidget(chip);
        // Appended in table order, which render() relies on when it pairs chips with
        // businessTypes() by index.
        m_businessChips.append(chip);
    }
    column->addWidget(chips);
    return box;
}

QWidget *NewTransactionScreen::buildAmountDisplay() {
    auto *box = new FilledBox(QColor(), 12, QMargins(12, 12, 12, 12));
    m_amountBox = box;
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // The zero and the debit colour are only starting values; renderAmount() replaces both.
    m_amountValue = new StyledText(QStringLiteral("۰"), kitTextStyle(56, 700, fromArgb(kDebitColor)));
    m_amountValue->setObjectName(QStringLiteral("amount-display"));
    m_amountValue->setAlignment(Qt::AlignCenter);
    // The number keeps its left-to-right order inside the right-to-left page.
    m_amountValue->setTextDirection(Qt::LeftToRight);
    // At size 56 a long amount would not fit a narrow page, so the text is allowed to shrink.
    m_amountValue->setScaleDownToFit(true);
    m_amountUnit = new StyledText(NewTxTexts::toman, kitTextStyle(14, 400, kitSecondaryTextColor()));
    m_amountUnit->setAlignment(Qt::AlignCenter);
    m_amountWords = new StyledText(QString(), kitTextStyle(12, 400, kitSecondaryTextColor()));
    m_amountWords->setObjectName(QStringLiteral("amount-words"));
    m_amountWords->setAlignment(Qt::AlignCenter);
    m_amountWords->setMaxLines(0);
    column->addWidget(m_amountValue);
    column->addWidget(m_amountUnit);
    column->addWidget(m_amountWords);
    box->row()->addLayout(column, 1);
    return box;
}

QWidget *NewTransactionScreen::buildPreviewCard() {
    auto *box = new FilledBox(QColor(), 12, QMargins(14, 12, 14, 12));
    // m_preview has to stay a FilledBox, because renderPreview() casts it to one without a check.
    m_preview = box;
    m_preview->setObjectName(QStringLiteral("preview-card"));
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new StyledText(NewTxTexts::preview, kitTextStyle(12, 700, kitMainTextColor())));
    auto *line = new QHBoxLayout;
    m_previewType = new StyledText(QString(), kitTextStyle(14, 600, fromArgb(kDebitColor)));
    m_previewAmount = new StyledText(QString(), kitTextStyle(14, 700, fromArgb(kDebitColor)));
    m_previewAmount->setObjectName(QStringLiteral("preview-amount"));
    line->addWidget(m_previewType, 1);
    line->addWidget(m_previewAmount);
    column->addLayout(line);
    m_previewName = new StyledText(QString(), kitTextStyle(14, 400, kitMainTextColor()));
    column->addWidget(m_previewName);
    m_previewInstallments = new StyledText(QString(), kitTextStyle(12, 400, kitSecondaryTextColor()));
    m_previewInstallments->setObjectName(QStringLiteral("preview-installments"));
    column->addWidget(m_previewInstallments);
    box->row()->addLayout(column, 1);
    return box;
}

// ---- state ----

const std::optional<domain::Contact> &NewTransactionScreen::customer() const { return m_form->state().customer; }

QString NewTransactionScreen::amountText() const { return m_form->state().amountText; }

double NewTransactionScreen::amount() const { return m_form->state().amount(); }

// The reference points into the form's own state, so a caller that wants to keep the lines across
// later changes must copy them.
const QList<GoodsLineDraft> &NewTransactionScreen::goodsLines() const { return m_form->state().lines; }

QStringList NewTransactionScreen::attachments() const { return m_form->state().attachments; }

QPlainTextEdit *NewTransactionScreen::detailNoteEditor() const { return m_detailNoteEdit; }

QPlainTextEdit *NewTransactionScreen::descriptionEditor() const { return m_descriptionEdit; }

StyledText *NewTransactionScreen::customerName() const { return m_contactBox->nameText(); }

// Takes the text the key sends, such as "7", "000" or "del"; an unknown one gives null.
QWidget *NewTransactionScreen::numpadKey(const QString &key) const { return m_numpad->key(key); }

void NewTransactionScreen::setBusinessType(TransactionBusinessType type) { m_form->setBusinessType(type); }

void NewTransactionScreen::addAttachment(const QString &path) { m_form->addAttachment(path); }

// The form gets only the switch and the count, enough for the live preview. The dated rows are
// read by planAsShown() at the moment of submitting.
void NewTransactionScreen::planChanged() {
    m_form->setPlan(m_installments->isScheduleEnabled(), m_installments->count());
}

// Takes a snapshot of the editor for a submit. The rows are filled only when the plan is switched
// on. A validation problem is not acted on here but travels along in the plan for the form to
// judge.
NewTransactionPlan NewTransactionScreen::planAsShown() const {
    NewTransactionPlan plan;
    plan.enabled = m_installments->isScheduleEnabled();
    plan.firstDate = m_installments->firstDate();
    if (plan.enabled) plan.rows = m_installments->buildSchedule();
    // Uses the same whole-number conversion as renderAmount(), so the rows are checked against the
    // principal they were spread from.
    plan.problem = m_installments->validate(truncateToInt64(m_form->state().amount()));
    return plan;
}

// ---- views ----

void NewTransactionScreen::render() {
    // Runs after each change of the form, including each typed character of a note, so steps that
    // would disturb the user's edits or rebuild widgets are guarded by a comparison.
    const NewTransactionFormState &form = m_form->state();
    m_debitButton->setChecked(form.type == TransactionType::debit);
    m_creditButton->setChecked(form.type == TransactionType::credit);
    for (int i = 0; i < m_businessChips.size(); ++i)
        m_businessChips.at(i)->setSelected(businessTypes().at(i).type == form.businessType);
    const bool goods = form.businessType == TransactionBusinessType::goods;
    // Goods lines and the note exclude each other: goods shows the line editor, while salary, for
    // example, shows the note field under the salary label.
    m_linesEditor->setVisible(goods);
    m_detailNote->setVisible(!goods);
    if (!goods) m_detailNote->setLabel(noteLabelOf(form.businessType));
    m_contactBox->setContact(form.customer);
    // Compared first so that the row is not set again by changes that have nothing to do with
    // attachments.
    if (m_attachmentsRow->paths() != form.attachments) m_attachmentsRow->setPaths(form.attachments);
    renderAmount(form);
    renderPreview(form);
}

void NewTransactionScreen::renderAmount(const NewTransactionFormState &form) {
    const double value = form.amount();
    const QColor colour = typeColour(form.type);
    m_amountBox->setProperty("typeColour", colour);
    // The cast is unchecked and relies on buildAmountDisplay() having stored a FilledBox in
    // m_amountBox.
    static_cast<FilledBox *>(m_amountBox)->setFill(withOpacity(colour, 0.04));
    static_cast<FilledBox *>(m_amountBox)->setBorder(withOpacity(colour, 0.2));
    m_amountValue->setText(formatAmount(value));
    m_amountValue->setTextStyle(kitTextStyle(56, 700, colour));
    // For an amount of 0 the words are hidden and the label keeps its old text, which is replaced
    // before it is shown again.
    m_amountWords->setVisible(value > 0);
    if (value > 0) m_amountWords->setText(amountToWords(truncateToInt64(value)));

    // A new principal spreads the plan's rows again; the same one leaves them as edited.
    InstallmentScheduleEditor::Options plan = m_installments->options();
    // An amount going from 1200 to 12000 differs from the stored total and updates the plan, while
    // typing a note leaves both at 12000 and skips this. The options are read from the editor and
    // changed in one field, so the title, limits and callbacks stay as they are.
    if (plan.totalToman != truncateToInt64(value)) {
        plan.totalToman = truncateToInt64(value);
        m_installments->updateOptions(plan);
    }
}

void NewTransactionScreen::renderPreview(const NewTransactionFormState &form) {
    // Pressable once a customer is chosen and the amount is above 0, and never twice at once.
    // A started goods line that lacks something makes it pressable too: the press says
    // which line lacks what, instead of a button that does nothing.
    QPointer<NewTransactionScreen> self(this);
    std::function<void()> onPressed;
    if (form.isPressable())
        onPressed = [self] {
            if (self) runDetached(self->submit(), QStringLiteral("new transaction"));
        };
    // Set on each render: when the form is not pressable an empty function goes in and replaces
    // the handler of an earlier render.
    m_submit->setOnPressed(std::move(onPressed));
    m_submit->setLoading(form.submitting);
    // The card and the button follow separate conditions: isReady() decides whether the preview is
    // seen, isPressable() whether a press does something.
    m_preview->setVisible(form.isReady());
    // Leaves the hidden card's texts as they were. The lines below count on a ready form.
    if (!form.isReady()) return;
    const QColor colour = typeColour(form.type);
    static_cast<FilledBox *>(m_preview)->setFill(withOpacity(colour, 0.05));
    static_cast<FilledBox *>(m_preview)->setBorder(withOpacity(colour, 0.3));
    m_previewType->setText(typeText(form.type));
    m_previewType->setTextStyle(kitTextStyle(14, 600, colour));
    m_previewAmount->setText(formatAmount(form.amount()) + QLatin1Char(' ') + NewTxTexts::toman);
    m_previewAmount->setTextStyle(kitTextStyle(14, 700, colour));
    // The customer is read without a check, so isReady() must stay false as long as none is
    // chosen.
    m_previewName->setText(form.customer->name);
    // Without a per-installment line the label is hidden, so it leaves no stale text behind.
    const std::optional<QString> perInstallment = form.perInstallmentLine();
    m_previewInstallments->setVisible(perInstallment.has_value());
    if (perInstallment) m_previewInstallments->setText(*perInstallment);
}

void NewTransactionScreen::showOutcome(const NewTransactionOutcome &outcome) {
    using Kind = NewTransactionOutcome::Kind;
    switch (outcome.kind) {
    // These outcomes show nothing. submit() deals with askSendAgain before it gets here; should
    // the second submit return it as well, the page simply stays open.
    case Kind::ignored:
    case Kind::left:
    case Kind::askSendAgain: return;
    case Kind::refused:
    // The page stays open after a refusal or a failure, so the user's entries are still there for
    // another try.
    case Kind::failed: showSnackBar(this, outcome.message); return;
    case Kind::saved:
        // Shown before closePage(), while the page is still in place to serve as the snack bar's
        // context.
        showSnackBar(this, outcome.message, fromArgb(kCreditColor));
        closePage();
        return;
    }
}

void NewTransactionScreen::closePage() {
    // The signal goes out before the router is asked, so a directly connected receiver runs while
    // the page is still on the router's stack. A page without a router only sends the signal.
    Q_EMIT closeRequested();
    if (Router *router = Router::of(this)) router->pop();
}

// ---- flows ----

QCoro::Task<void> NewTransactionScreen::selectContact() {
    QPointer<NewTransactionScreen> self(this);
    auto *sheet = new ContactPickerSheet(m_container);
    // Six tenths of the window's height: 600 in a window 1000 high.
    sheet->setMinimumHeight(int(window()->height() * 0.6));
    // The sheet closes with the position of the tapped customer and hands the customer over
    // before its route ends (the sheet may be gone by the time the wait is over).
    auto chosen = std::make_shared<std::optional<domain::Contact>>();
    // Handler and coroutine share ownership of the slot, so it outlives whichever of them ends
    // first.
    sheet->onChoose = [chosen](const domain::Contact &contact) { *chosen = contact; };
    QCoro::Task<std::optional<int>> shown = showGlassModalBottomSheet<int>(this, sheet);
    const std::optional<int> picked = co_await std::move(shown);
    // Stops if the page is gone, the sheet was dismissed without a choice, or no customer was
    // handed over. The position itself is not used, only whether there is one.
    if (!self || !picked || !*chosen) co_return;
    self->m_form->setCustomer(**chosen);
}

QCoro::Task<void> NewTransactionScreen::pickAttachment() {
    QPointer<NewTransactionScreen> self(this);
    // The page itself is used only before the wait; afterwards it is reached through self.
    QCoro::Task<std::optional<QString>> picking = TransactionAttachmentsRow::pickAttachment(this);
    const std::optional<QString> path = co_await std::move(picking);
    // A cancelled choice gives no path; that and an empty path leave the form unchanged.
    if (self && path && !path->isEmpty()) self->m_form->addAttachment(*path);
}

// Only the message varies, and it comes from the outcome of the first submit. The danger tone
// marks confirming as the risky choice.
GlassConfirmOptions NewTransactionScreen::sendAgainQuestion(const QString &message) {
    GlassConfirmOptions options;
    options.title = NewTxTexts::sendAgainTitle;
    options.message = message;
    options.cancelLabel = NewTxTexts::sendAgainCancel;
    options.confirmLabel = NewTxTexts::sendAgainConfirm;
    options.tone = GlassButtonTone::danger;
    options.cancelName = QStringLiteral("saleSendAgainCancel");
    options.confirmName = QStringLiteral("saleSendAgain");
    return options;
}

QCoro::Task<void> NewTransactionScreen::submit() {
    QPointer<NewTransactionScreen> self(this);
    // planAsShown() runs before the first wait, so the form receives the rows that were on screen
    // at the press.
    QCoro::Task<NewTransactionOutcome> saving = m_form->submit(planAsShown());
    NewTransactionOutcome outcome = co_await std::move(saving);
    if (self && outcome.kind == NewTransactionOutcome::Kind::askSendAgain) {
        // An earlier sale to the customer lost its answer: this one is sent only when the user,
        // told of each such sale and of the risk of filing one twice, asks for it.
        GlassConfirmOptions question = sendAgainQuestion(outcome.message);
        QCoro::Task<bool> asking = showGlassConfirm(self, std::move(question));
        const bool again = co_await std::move(asking);
        // Declining ends the flow without another submit and without a message; the page keeps its
        // entries.
        if (!self || !again) co_return;
        // The plan is read from the editor again, and the second argument tells the form that the
        // user has agreed to send despite the earlier sales.
        QCoro::Task<NewTransactionOutcome> sending = self->m_form->submit(self->planAsShown(), true);
        outcome = co_await std::move(sending);
    }
    // Both ways end here, with the first outcome or that of the second submit. If the page was
    // closed meanwhile, nothing is shown.
    if (self) self->showOutcome(outcome);
}
