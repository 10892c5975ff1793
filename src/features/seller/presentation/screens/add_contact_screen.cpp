/*
 * Builds the page that adds a customer and keeps it in step with an AddContactFormNotifier. The
 * fields and buttons pass input to the form, and the form's changed signal runs render, which sets
 * the widgets from the state. The widgets are made once in the constructor; only the check results
 * and the credit output are cleared and built again, when their part of the state differs from
 * what is shown. The form's other signals lead to a short message, to the question about a pending
 * buyer, or to leaving the page after a save.
 */
#include "features/seller/presentation/screens/add_contact_screen.h"

#include "core/async/detached.h"
#include "core/utils/number_format.h"
#include "core/validation/text_input_formatters.h"
#include "features/seller/presentation/add_contact_texts.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/block_layout.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/styled_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Written as alpha, red, green, blue. QColor's constructor from such a value ignores the alpha, so
// a translucent tint has to set it separately with setAlphaF.
constexpr QRgb kBrand = 0xFF0047AB;
constexpr QRgb kAddContactSuccess = 0xFF22C55E;
constexpr QRgb kError = 0xFFE74C3C;

// The label is made without a parent; the layout that takes it in gives it one. Size, weight and
// colour are fixed here, but render later recolours the national id's verdict through its text
// style.
StyledText *addContactLine(const QString &text, qreal size, QRgb color, int weight = 400,
                           Qt::Alignment align = Qt::AlignLeading) {
    TextStyle style;
    style.fontSize = size;
    style.weight = weight;
    style.color = QColor(color);
    auto *label = new StyledText(text, style);
    label->setMaxLines(0);
    label->setAlignment(align);
    return label;
}

StyledText *centredNote(const QString &text, QRgb color = AppPalette::secondaryText) {
    return addContactLine(text, 12, color, 400, Qt::AlignHCenter);
}

// A box filled and bordered with one colour at two strengths.
class AddContactTintedBox : public QWidget {
public:
    // The fill and border strengths are alpha fractions from 0 to 1: the error banner's 0.08 and
    // 0.3 give a faint ground inside a clearer line of the same colour.
    AddContactTintedBox(QRgb color, qreal fill, qreal border, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color), m_fill(fill), m_border(border), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-pixel border whole: on a box 100 wide the path runs
        // from 0.5 to 99.5 and the pen covers 0 to 100. Without it, half of the line would fall
        // outside the widget and be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        QColor fill(m_color);
        fill.setAlphaF(m_fill);
        p.fillPath(path, fill);
        QColor border(m_color);
        border.setAlphaF(m_border);
        // The painter has no brush set, so drawPath adds only the outline and does not paint over
        // the translucent fill.
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }

private:
    QRgb m_color;
    qreal m_fill;
    qreal m_border;
    qreal m_radius;
};

// A filled circle with a centred child.
class Disc : public QWidget {
public:
    Disc(int size, QColor fill, QWidget *child) : m_fill(std::move(fill)) {
        // The fixed square keeps the layout from stretching the widget, which would turn the
        // circle into an ellipse.
        setFixedSize(size, size);
        columnLayout(this)->addWidget(child, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_fill;
};

QColor addContactWithAlpha(QRgb color, qreal alpha) {
    QColor c(color);
    c.setAlphaF(alpha);
    return c;
}

QWidget *addContactSectionHeader(const QString &title, const QString &icon) {
    auto *row = new QWidget;
    QHBoxLayout *layout = rowLayout(row, 8);
    layout->addWidget(new IconView(AppIcon::named(icon), 18, QColor(kBrand)));
    layout->addWidget(addContactLine(title, 13, kBrand, 700), 1);
    return row;
}

StyledText *subSectionLabel(const QString &text) { return addContactLine(text, 12, AppPalette::secondaryText, 600); }

// The object name tells the banners apart (identityError, shahkarError), while the text inside is
// called bannerText in each of them and in shahkarBanner, so it has to be looked up within its
// banner.
QWidget *errorBanner(const QString &message, const QString &objectName) {
    auto *box = new AddContactTintedBox(kError, 0.08, 0.3, 10);
    box->setObjectName(objectName);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("error_outline")), 18, QColor(kError)), 0, Qt::AlignTop);
    StyledText *text = addContactLine(message, 12, kError);
    text->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(text, 1);
    return box;
}

// One flag picks the colour, the icon and the fallback wording together, so they cannot disagree.
// A message that came with the answer takes the place of the fallback.
QWidget *shahkarBanner(bool matched, const QString &message) {
    const QRgb color = matched ? kAddContactSuccess : kError;
    auto *box = new AddContactTintedBox(color, 0.08, 0.35, 12);
    box->setObjectName(QStringLiteral("shahkarBanner"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(AppIcon::named(matched ? QStringLiteral("verified_user") : QStringLiteral("gpp_bad")),
                                20, QColor(color)));
    const QString shown =
        message.isEmpty() ? (matched ? AddContactTexts::matched : AddContactTexts::notMatched) : message;
    StyledText *text = addContactLine(shown, 12, color, 600);
    text->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(text, 1);
    return box;
}

QWidget *addContactIdentityCard(const IdentityInquiryResult &identity) {
    auto *box = new AddContactTintedBox(kAddContactSuccess, 0.06, 0.3, 12);
    box->setObjectName(QStringLiteral("identityCard"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new Disc(48, addContactWithAlpha(kBrand, 0.12),
                           new IconView(AppIcon::named(QStringLiteral("person")), 24, QColor(kBrand)));
    KitAccessibility::setDecorative(badge);
    row->addWidget(badge);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    StyledText *name = addContactLine(identity.fullName(), 16, AppPalette::text, 700);
    name->setObjectName(QStringLiteral("identityName"));
    column->addWidget(name);
    // Without a father's name the line would show only its opening words, so it is left out.
    if (!identity.fatherName.isEmpty())
        column->addWidget(
            addContactLine(AddContactTexts::childOf + identity.fatherName, 12, AppPalette::secondaryText));
    row->addLayout(column, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("verified")), 22, QColor(kAddContactSuccess)));
    return box;
}

QWidget *creditResultCard(const CreditQueryResult &result) {
    // The grade decides one colour for the box, the grade's letters and the disc behind them; the
    // check mark at the end stays green whatever the grade, as it stands for the finished query.
    const QColor c = AppColors::gradeColor(result.grade);
    auto *box = new AddContactTintedBox(c.rgba(), 0.06, 0.3, 12);
    box->setObjectName(QStringLiteral("creditResultCard"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    StyledText *grade = addContactLine(result.grade, 16, c.rgba(), 700, Qt::AlignCenter);
    grade->setObjectName(QStringLiteral("creditGrade"));
    QColor fill = c;
    fill.setAlphaF(0.15);
    row->addWidget(new Disc(56, fill, grade));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(addContactLine(result.gradeLabel, 16, AppPalette::text, 600));
    StyledText *score = addContactLine(
        AddContactTexts::creditScore + QStringLiteral(": ") + formatPersianInt(result.score), 14, AppPalette::text);
    score->setObjectName(QStringLiteral("creditScore"));
    column->addWidget(score);
    row->addLayout(column, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("check_circle")), 22, QColor(kAddContactSuccess)));
    return box;
}

AppButton *outlineButton(const QString &label, const QString &icon, const QString &objectName,
                         std::function<void()> onPressed) {
    AppButton::Options options;
    options.label = label;
    options.variant = AppButtonVariant::outline;
    options.icon = AppIcon::named(icon);
    options.onPressed = std::move(onPressed);
    auto *button = new AppButton(options);
    button->setObjectName(objectName);
    return button;
}

void showSnack(QWidget *context, const QString &message) {
    SnackBarData snack;
    snack.message = message;
    snack.duration = std::chrono::milliseconds(4000);
    OverlayHost::of(context)->showSnackBar(snack);
}

// A body that sits in no modal route is left alone. The result given here is what the code
// awaiting the dialog receives.
void addContactCloseRouteOf(QWidget *body, bool result) {
    if (GlassModalRoute *route = GlassModalRoute::of(body)) route->close(result);
}

} // namespace

// Asks whether to go on with a pending buyer and suspends until the dialog closes. Only the
// proceed button gives true.
QCoro::Task<bool> confirmPendingBuyer(QWidget *context) {
    auto *cancel = new QPushButton(AddContactTexts::cancel);
    cancel->setObjectName(QStringLiteral("pendingBuyerCancel"));
    cancel->setFlat(true);
    auto *proceed = new QPushButton(AddContactTexts::proceed);
    proceed->setObjectName(QStringLiteral("pendingBuyerContinue"));
    // The background repeats kBrand as style sheet text, so a change of the brand colour has to be
    // made in both places.
    proceed->setStyleSheet(
        QStringLiteral("QPushButton{background:#0047AB;color:white;border:none;border-radius:10px;padding:8px 18px}"));
    auto *dialog = new GlassAlertDialog(AddContactTexts::pendingBuyerTitle, AddContactTexts::pendingBuyerQuestion,
                                        {cancel, proceed});
    dialog->setObjectName(QStringLiteral("pendingBuyerDialog"));
    // The dialog is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used after the dialog is destroyed.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { addContactCloseRouteOf(dialog, false); });
    QObject::connect(proceed, &QAbstractButton::clicked, dialog, [dialog] { addContactCloseRouteOf(dialog, true); });
    GlassDialogOptions options;
    // A tap outside does not close the dialog, so the question is not dismissed by accident.
    options.barrierDismissible = false;
    QCoro::Task<std::optional<bool>> shown = showGlassDialog<bool>(context, dialog, options);
    const std::optional<bool> answer = co_await std::move(shown);
    // A dialog that ends without a result counts as a refusal, so nothing goes ahead without a
    // clear yes.
    co_return answer.value_or(false);
}

// The order matters: the form is taken and started first because the widgets' callbacks capture
// it, the widgets come next, and the form's signals are connected last because render touches
// nearly all of them.
AddContactScreen::AddContactScreen(ProviderContainer *container, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddContactScreen"));
    // Callbacks that call the page itself go through this pointer and do nothing once the page is
    // gone; those that only pass input to the form capture the form instead.
    QPointer<AddContactScreen> self(this);
    m_form = pageForm(addContactFormProvider, container, this);
    m_form->start();
    // The page's widgets keep the form while they live.
    const std::shared_ptr<AddContactFormNotifier> form = m_form;
    // The date callback holds the form weakly, since it is also handed to the picker: a date
    // chosen after the form is gone is dropped, and the callback does not keep the form alive.
    std::weak_ptr<AddContactFormNotifier> weakForm = m_form;
    m_setBirthDate = [weakForm](const QString &date) {
        if (const auto f = weakForm.lock()) f->setBirthDate(date);
    };

    QVBoxLayout *outer = columnLayout(this);
    TextStyle titleStyle;
    titleStyle.fontSize = 16;
    titleStyle.weight = 700;
    titleStyle.color = QColor(AppPalette::text);
    GlassAppBar::Options bar;
    bar.title = new StyledText(AddContactTexts::title, titleStyle);
    outer->addWidget(new GlassAppBar(bar));

    auto *scroll = new QScrollArea;
    // Lets the scroll area fit its content to the viewport's width; otherwise the page would keep
    // its own size and not follow the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    // columnBlock sets this pointer to the layout of the block it returns; the other block helpers
    // below are used in the same way.
    QVBoxLayout *column = nullptr;
    QWidget *body = columnBlock(column, 0, QMargins(0, 16, 0, 16));
    scroll->setWidget(new ResponsiveContent(body, PageWidth::form));

    column->addWidget(addContactSectionHeader(AddContactTexts::identitySection, QStringLiteral("badge")));
    column->addSpacing(12);

    // The mode switch.
    QHBoxLayout *tileRow = nullptr;
    QWidget *tile = rowBlock(tileRow, 12, QMargins(16, 12, 16, 12));
    tileRow->addWidget(new IconView(AppIcon::named(QStringLiteral("manage_search")), 24, QColor(kBrand)), 0,
                       Qt::AlignTop);
    QVBoxLayout *tileTexts = columnLayout(nullptr, 2);
    tileTexts->addWidget(addContactLine(AddContactTexts::inquiryToggleTitle, 16, AppPalette::text));
    tileTexts->addWidget(addContactLine(AddContactTexts::inquiryToggleSubtitle, 12, AppPalette::secondaryText));
    tileRow->addLayout(tileTexts, 1);
    // The starting value is only provisional, as render at the end of the constructor sets the
    // switch from the form's state.
    m_inquirySwitch = new AppSwitch(
        true,
        [self](bool on) {
            if (self) self->onInquiryToggle(on);
        },
        AddContactTexts::inquiryToggleTitle);
    m_inquirySwitch->setObjectName(QStringLiteral("inquirySwitch"));
    tileRow->addWidget(m_inquirySwitch, 0, Qt::AlignVCenter);
    GlassMaterialCard::Options cardOptions;
    cardOptions.radius = 26;
    column->addWidget(new GlassMaterialCard(tile, cardOptions));
    column->addSpacing(14);

    // The member keeps the padded wrapper rather than the text, so hiding it in manual mode
    // removes the 12-pixel gap as well.
    m_costLine = paddedBlock(centredNote(AddContactTexts::inquiryCost), QMargins(0, 0, 0, 12));
    column->addWidget(m_costLine);

    // National id, with its verdict under it.
    AppTextField::Options nid;
    nid.labelText = AddContactTexts::nationalIdLabel;
    nid.keyboardType = Qt::ImhDigitsOnly;
    nid.inputFormatters = {std::make_shared<PersianDigitInputFormatter>(10)};
    nid.digitDisplay = DigitDisplay::persian;
    // A number reads left to right even on a right-to-left page, so the direction is set for this
    // field alone.
    nid.textDirection = Qt::LeftToRight;
    nid.onChanged = [form](const QString &text) { form->setNationalId(text); };
    m_nid = new AppTextField(nid);
    m_nid->setObjectName(QStringLiteral("nationalIdField"));
    column->addWidget(m_nid);
    QHBoxLayout *helperRow = nullptr;
    m_nidHelper = rowBlock(helperRow, 6, QMargins(12, 4, 12, 0));
    m_nidHelper->setObjectName(QStringLiteral("nationalIdHelper"));
    // Both icons are made at once and render shows one of them, so a keystroke changes visibility
    // and text without building widgets again.
    m_nidValidIcon = new IconView(AppIcon::named(QStringLiteral("check_circle")), 16, QColor(kAddContactSuccess));
    m_nidInvalidIcon = new IconView(AppIcon::named(QStringLiteral("cancel")), 16, QColor(kError));
    m_nidHelperText = addContactLine(QString(), 12, kAddContactSuccess);
    m_nidHelperText->setObjectName(QStringLiteral("nationalIdHelperText"));
    helperRow->addWidget(m_nidValidIcon);
    helperRow->addWidget(m_nidInvalidIcon);
    helperRow->addWidget(m_nidHelperText, 1);
    column->addWidget(m_nidHelper);
    column->addSpacing(14);

    // Birth date, from the picker only.
    AppTextField::Options dob = birthDateFieldOptions(AddContactTexts::birthDateLabel, AddContactTexts::birthDateHint);
    dob.onTap = [self] {
        if (self) self->pickBirthDate();
    };
    dob.onChanged = m_setBirthDate;
    m_birthDate = new AppTextField(dob);
    m_birthDate->setObjectName(QStringLiteral("birthDateField"));
    // render hides this field through its parent widget, so the field must stay directly inside
    // this padded block; placed straight in the column, its parent would be the whole form body.
    column->addWidget(paddedBlock(m_birthDate, QMargins(0, 0, 0, 14)));

    PhoneTextField::Options phone;
    phone.onChanged = [form](const QString &text) { form->setPhone(text); };
    m_phone = new PhoneTextField(phone);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    column->addWidget(m_phone);
    column->addSpacing(16);

    // Inquiry mode: the checks and their results.
    QVBoxLayout *identityLayout = nullptr;
    m_identityBlock = columnBlock(identityLayout);
    m_verify = outlineButton(AddContactTexts::verify, QStringLiteral("verified_user"), QStringLiteral("verifyButton"),
                             [form] { form->verify(); });
    identityLayout->addWidget(m_verify);
    m_verifyNeeds = centredNote(AddContactTexts::verifyNeeds);
    m_verifyNeeds->setContentsMargins(0, 6, 0, 0);
    identityLayout->addWidget(m_verifyNeeds);
    // Starts empty: rebuildResults fills this layout from the checks and hides the block around it
    // while there is nothing to show.
    m_results = columnBlock(m_resultsLayout);
    identityLayout->addWidget(m_results);
    column->addWidget(m_identityBlock);

    // Manual mode: the name typed in.
    QVBoxLayout *manualLayout = nullptr;
    m_manualBlock = columnBlock(manualLayout);
    manualLayout->addWidget(addContactLine(AddContactTexts::manualIntro, 12, AppPalette::secondaryText));
    manualLayout->addSpacing(12);
    // Both name fields share this setup and differ only in label and callback. The text runs right
    // to left for Persian names.
    const auto nameField = [](const QString &label, std::function<void(const QString &)> changed) {
        AppTextField::Options options;
        options.labelText = label;
        options.textAlign = AppTextField::kRightToLeftTextAlign;
        options.textDirection = Qt::RightToLeft;
        options.onChanged = std::move(changed);
        return new AppTextField(options);
    };
    m_firstName = nameField(AddContactTexts::firstNameLabel, [form](const QString &text) { form->setFirstName(text); });
    m_firstName->setObjectName(QStringLiteral("firstNameField"));
    m_lastName = nameField(AddContactTexts::lastNameLabel, [form](const QString &text) { form->setLastName(text); });
    m_lastName->setObjectName(QStringLiteral("lastNameField"));
    // Enter in the first name moves on to the last name. The last name's line edit is the context
    // object, so the connection ends when either field is destroyed.
    connect(m_firstName->lineEdit(), &QLineEdit::returnPressed, m_lastName->lineEdit(),
            [this] { m_lastName->lineEdit()->setFocus(); });
    manualLayout->addWidget(m_firstName);
    manualLayout->addSpacing(14);
    manualLayout->addWidget(m_lastName);
    column->addWidget(m_manualBlock);

    // The credit query, once the customer is ready.
    QVBoxLayout *creditLayout = nullptr;
    // The 24-pixel gap above belongs to the block, so it disappears with it while the customer is
    // not ready.
    m_creditBlock = columnBlock(creditLayout, 0, QMargins(0, 24, 0, 0));
    creditLayout->addWidget(addContactSectionHeader(AddContactTexts::creditSection, QStringLiteral("analytics")));
    creditLayout->addSpacing(12);
    m_creditButton = outlineButton(AddContactTexts::creditQuery, QStringLiteral("search"),
                                   QStringLiteral("creditQueryButton"), [form] { form->queryCredit(); });
    creditLayout->addWidget(m_creditButton);
    m_creditOutput = columnBlock(m_creditOutputLayout);
    creditLayout->addWidget(m_creditOutput);
    column->addWidget(m_creditBlock);

    column->addSpacing(32);
    AppButton::Options saveOptions;
    saveOptions.label = AddContactTexts::save;
    // Goes through the page's own save rather than straight to the form, because the page also has
    // to give up the keyboard focus once saving starts.
    saveOptions.onPressed = [self] {
        if (self) self->save();
    };
    m_save = new AppButton(saveOptions);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save);
    m_notReady = centredNote(QString());
    m_notReady->setObjectName(QStringLiteral("notReadyNote"));
    m_notReady->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_notReady);
    column->addSpacing(16);
    column->addStretch();

    connect(form.get(), &NotifierBase::changed, this, &AddContactScreen::render);
    connect(form.get(), &AddContactFormNotifier::notice, this,
            [this](const QString &message) { showSnack(this, message); });
    connect(form.get(), &AddContactFormNotifier::saved, this, &AddContactScreen::leaveSaved);
    // The question outlasts this signal, so it runs as a detached task with its own guarded
    // pointer to the page and its own share of the form.
    connect(form.get(), &AddContactFormNotifier::pendingBuyerAsked, this, [this] {
        runDetached(askPendingBuyer(QPointer<AddContactScreen>(this), m_form), QStringLiteral("pending buyer"));
    });
    // Fills the widgets from the starting state without waiting for a first change; until now the
    // not-ready note is empty and both modes' blocks are present.
    render();
}

AddContactScreen::~AddContactScreen() {
    // Answers still to come belong to a page that is gone.
    disconnect(m_form.get(), nullptr, this, nullptr);
    m_form->dispose();
}

QString AddContactScreen::saveErrorMessage(const std::exception &error) {
    return AddContactFormNotifier::saveErrorMessage(error);
}

bool AddContactScreen::isReadyToSave() const { return m_form->state().readyToSave(); }

void AddContactScreen::onInquiryToggle(bool on) {
    // By now the switch has already moved under the user's finger. When the form refuses the
    // change, the switch is put back to the mode the form still has.
    if (!m_form->setInquiryEnabled(on)) m_inquirySwitch->setOn(m_form->state().inquiryEnabled);
}

void AddContactScreen::pickBirthDate() {
    // The tap is ignored while a check or a save is running, so the picker cannot change the date
    // under a request already sent.
    if (!m_form->state().verifying && !m_form->state().saving) pickBirthDateInto(m_birthDate, m_setBirthDate);
}

void AddContactScreen::applyPickedBirthDate(const QString &date) { applyBirthDate(m_birthDate, date, m_setBirthDate); }

void AddContactScreen::save() {
    m_form->save();
    // When the form is not saving after the call, the focus stays where it was and the user can go
    // on typing.
    if (!m_form->state().saving) return;
    // Only a focused widget inside this page loses the focus; one elsewhere in the application
    // keeps it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

// Takes the page and the form separately because the page may be closed while the dialog is open.
// The shared pointer keeps the form alive until the answer comes.
QCoro::Task<void> AddContactScreen::askPendingBuyer(QPointer<AddContactScreen> self,
                                                    std::shared_ptr<AddContactFormNotifier> form) {
    QCoro::Task<bool> asking = confirmPendingBuyer(self);
    const bool proceed = co_await std::move(asking);
    // With the page gone, the answer is dropped and the form is not told.
    if (!self) co_return;
    form->answerPendingBuyer(proceed);
}

void AddContactScreen::leaveSaved(const QString &message) {
    // The overlay host is looked up before navigating, because leaving can take this page out of
    // the window or delete it. After the navigation only this guarded pointer is used, not the
    // page.
    QPointer<OverlayHost> messenger(OverlayHost::of(this));
    if (Router *router = Router::of(this)) {
        // A page that was opened directly has nothing beneath it to return to, so the contacts
        // list is opened instead.
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/seller/contacts"));
    }
    if (messenger) {
        SnackBarData snack;
        snack.message = message;
        snack.duration = std::chrono::milliseconds(4000);
        messenger->showSnackBar(snack);
    }
}

// Sets the widgets from the current state and remembers nothing of its own beyond the results last
// shown, so it can run after any change, in any order.
void AddContactScreen::render() {
    const AddContactFormState &s = m_form->state();
    const bool ready = s.readyToSave();
    const bool inquiry = s.inquiryEnabled;
    m_inquirySwitch->setOn(inquiry);
    m_inquirySwitch->setEnabled(!s.verifying && !s.saving);
    m_costLine->setVisible(inquiry);
    m_identityBlock->setVisible(inquiry);
    // Hides the padded block around the field, so its bottom gap goes too.
    m_birthDate->parentWidget()->setVisible(inquiry);
    m_manualBlock->setVisible(!inquiry);

    // An empty field gets no verdict. The text is read from the field, while the verdict itself
    // comes from the form's state.
    m_nidHelper->setVisible(!m_nid->text().isEmpty());
    const bool nidValid = s.nationalIdValid();
    m_nidValidIcon->setVisible(nidValid);
    m_nidInvalidIcon->setVisible(!nidValid);
    m_nidHelperText->setText(nidValid ? AddContactTexts::nationalIdValid : AddContactTexts::nationalIdInvalid);
    // The present style is copied and only its colour changed, which keeps the size and weight
    // given when the label was made.
    TextStyle helperStyle = m_nidHelperText->textStyle();
    helperStyle.color = QColor(nidValid ? kAddContactSuccess : kError);
    m_nidHelperText->setTextStyle(helperStyle);
    m_nid->setErrorText(s.nationalIdError);
    // The birth date plays no part in manual mode, so an error left from inquiry mode is cleared
    // instead of waiting on the hidden field.
    m_birthDate->setErrorText(inquiry ? s.birthDateError : QString());
    // The error waits for the first typed character, so an untouched form does not open with a
    // complaint.
    m_phone->setErrorText(!m_phone->text().isEmpty() && !s.phoneValid() ? AddContactTexts::phoneInvalid : QString());

    const bool canVerify = s.canVerify();
    m_verify->setLabel(s.verifying ? AddContactTexts::verifying : AddContactTexts::verify);
    m_verify->setLoading(s.verifying);
    m_verify->setEnabled(canVerify && !s.verifying);
    // The hint about what is needed also stays away during a check, when the button is disabled
    // for another reason.
    m_verifyNeeds->setVisible(!canVerify && !s.verifying);

    m_creditBlock->setVisible(ready);
    m_creditButton->setLoading(s.creditLoading);
    m_creditButton->setEnabled(s.canQueryCredit());

    m_save->setLoading(s.saving);
    // A ready customer still cannot be saved during a check or a credit query, whose answer could
    // change what the page shows.
    m_save->setEnabled(ready && !s.verifying && !s.creditLoading);
    m_notReady->setVisible(!ready);
    m_notReady->setText(inquiry ? AddContactTexts::inquiryNotReady : AddContactTexts::manualNotReady);

    // Typing also brings render here, so the result cards are rebuilt only when the checks have
    // changed; otherwise they would be destroyed and made again at each keystroke.
    if (m_shownChecks != s.checks) rebuildResults(s.checks);
    if (m_shownCredit != std::make_pair(s.credit, s.creditError)) rebuildCredit(s);
}

// Notes the checks as shown, clears the old widgets and adds a section for each check that has
// ended. The two sections are independent: either can appear without the other.
void AddContactScreen::rebuildResults(const IdentityChecks &checks) {
    m_shownChecks = checks;
    clearRebuiltLayout(m_resultsLayout);
    if (checks.personDone) {
        m_resultsLayout->addSpacing(20);
        m_resultsLayout->addWidget(subSectionLabel(AddContactTexts::identityLabel));
        m_resultsLayout->addSpacing(8);
        // A finished check without a person is a failure. Its own error text is used when there is
        // one, else the general wording, and a note under it says the identity is required.
        if (!checks.person) {
            m_resultsLayout->addWidget(errorBanner(checks.personError.value_or(AddContactTexts::identityFailed),
                                                   QStringLiteral("identityError")));
            m_resultsLayout->addSpacing(8);
            m_resultsLayout->addWidget(centredNote(AddContactTexts::identityRequiredNote, kError));
        } else {
            m_resultsLayout->addWidget(addContactIdentityCard(*checks.person));
        }
    }
    if (checks.matchDone) {
        m_resultsLayout->addSpacing(20);
        m_resultsLayout->addWidget(subSectionLabel(AddContactTexts::shahkarLabel));
        m_resultsLayout->addSpacing(8);
        // An error means the check gave no verdict, which is shown differently from a verdict that
        // the number does not match.
        if (!checks.matchError)
            m_resultsLayout->addWidget(shahkarBanner(checks.matched.value_or(false), checks.matchMessage));
        else
            m_resultsLayout->addWidget(errorBanner(*checks.matchError, QStringLiteral("shahkarError")));
        // The verdict is optional, and comparing it with true treats a missing one like false:
        // only a definite match goes without the note. The note then says either that the check
        // was not done or that the customer's own number is needed.
        if (checks.matched != true) {
            m_resultsLayout->addSpacing(8);
            StyledText *note = centredNote(
                checks.matchError ? AddContactTexts::shahkarNotDone : AddContactTexts::ownNumberRequired, kError);
            note->setObjectName(QStringLiteral("shahkarNote"));
            m_resultsLayout->addWidget(note);
        }
    }
    m_results->setVisible(checks.anyDone());
}

void AddContactScreen::rebuildCredit(const AddContactFormState &state) {
    // The result and its error are remembered as a pair, matching the comparison in render, so a
    // change in either one alone brings a rebuild.
    m_shownCredit = std::make_pair(state.credit, state.creditError);
    clearRebuiltLayout(m_creditOutputLayout);
    // The error and the result are tested separately: when the state holds both, the error stands
    // above the card.
    if (state.creditError) {
        m_creditOutputLayout->addSpacing(8);
        StyledText *error = centredNote(*state.creditError, kError);
        error->setObjectName(QStringLiteral("creditError"));
        m_creditOutputLayout->addWidget(error);
    }
    if (state.credit) {
        m_creditOutputLayout->addSpacing(12);
        m_creditOutputLayout->addWidget(creditResultCard(*state.credit));
    }
    // With neither an error nor a result the block is hidden and takes no room under the button.
    m_creditOutput->setVisible(state.creditError || state.credit);
}
