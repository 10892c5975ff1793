#include "features/seller/presentation/screens/add_contact_screen.h"

#include "core/async/clock.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_providers.h"

#include "core/account/seller_session.h"
#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/interceptors/error_handler.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_counterparty_api.h"
#include "core/relations/user_relations_api.h"
#include "core/utils/number_format.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "core/validation/text_input_formatters.h"
#include "features/auth/presentation/providers/auth_providers.h"
#include "features/seller/presentation/add_contact_texts.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/styled_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBrand = 0xFF0047AB;
constexpr QRgb kSuccess = 0xFF22C55E;
constexpr QRgb kError = 0xFFE74C3C;

const QRegularExpression &birthDatePattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2}$"));
    return pattern;
}

StyledText *line(const QString &text, qreal size, QRgb color, int weight = 400,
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
    return line(text, 12, color, 400, Qt::AlignHCenter);
}

// A box filled and bordered with one colour at two strengths.
class TintedBox : public QWidget {
public:
    TintedBox(QRgb color, qreal fill, qreal border, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color), m_fill(fill), m_border(border), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        QColor fill(m_color);
        fill.setAlphaF(m_fill);
        p.fillPath(path, fill);
        QColor border(m_color);
        border.setAlphaF(m_border);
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
        setFixedSize(size, size);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child, 0, Qt::AlignCenter);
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

QColor withAlpha(QRgb color, qreal alpha) {
    QColor c(color);
    c.setAlphaF(alpha);
    return c;
}

QWidget *sectionHeader(const QString &title, const QString &icon) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconView(AppIcon::named(icon), 18, QColor(kBrand)));
    layout->addWidget(line(title, 13, kBrand, 700), 1);
    return row;
}

StyledText *subSectionLabel(const QString &text) { return line(text, 12, AppPalette::secondaryText, 600); }

QWidget *errorBanner(const QString &message, const QString &objectName) {
    auto *box = new TintedBox(kError, 0.08, 0.3, 10);
    box->setObjectName(objectName);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("error_outline")), 18, QColor(kError)), 0, Qt::AlignTop);
    StyledText *text = line(message, 12, kError);
    text->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(text, 1);
    return box;
}

QWidget *shahkarBanner(bool matched, const QString &message) {
    const QRgb color = matched ? kSuccess : kError;
    auto *box = new TintedBox(color, 0.08, 0.35, 12);
    box->setObjectName(QStringLiteral("shahkarBanner"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(AppIcon::named(matched ? QStringLiteral("verified_user") : QStringLiteral("gpp_bad")),
                                20, QColor(color)));
    const QString shown =
        message.isEmpty() ? (matched ? AddContactTexts::matched : AddContactTexts::notMatched) : message;
    StyledText *text = line(shown, 12, color, 600);
    text->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(text, 1);
    return box;
}

QWidget *identityCard(const IdentityInquiryResult &identity) {
    auto *box = new TintedBox(kSuccess, 0.06, 0.3, 12);
    box->setObjectName(QStringLiteral("identityCard"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new Disc(48, withAlpha(kBrand, 0.12),
                           new IconView(AppIcon::named(QStringLiteral("person")), 24, QColor(kBrand)));
    KitAccessibility::setDecorative(badge);
    row->addWidget(badge);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    StyledText *name = line(identity.fullName(), 16, AppPalette::text, 700);
    name->setObjectName(QStringLiteral("identityName"));
    column->addWidget(name);
    if (!identity.fatherName.isEmpty())
        column->addWidget(line(AddContactTexts::childOf + identity.fatherName, 12, AppPalette::secondaryText));
    row->addLayout(column, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("verified")), 22, QColor(kSuccess)));
    return box;
}

QWidget *creditResultCard(const CreditQueryResult &result) {
    const QColor c = AppColors::gradeColor(result.grade);
    auto *box = new TintedBox(c.rgba(), 0.06, 0.3, 12);
    box->setObjectName(QStringLiteral("creditResultCard"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    StyledText *grade = line(result.grade, 16, c.rgba(), 700, Qt::AlignCenter);
    grade->setObjectName(QStringLiteral("creditGrade"));
    QColor fill = c;
    fill.setAlphaF(0.15);
    row->addWidget(new Disc(56, fill, grade));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(line(result.gradeLabel, 16, AppPalette::text, 600));
    StyledText *score =
        line(AddContactTexts::creditScore + QStringLiteral(": ") + formatPersianInt(result.score), 14, AppPalette::text);
    score->setObjectName(QStringLiteral("creditScore"));
    column->addWidget(score);
    row->addLayout(column, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("check_circle")), 22, QColor(kSuccess)));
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

// The text of a failed identity check: the HTTP client's own mapping for its errors, the
// general one for anything else.
QString checkErrorText(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) return mapDioApiError(*network);
    return userFacingErrorMessage(error);
}

void showSnack(QWidget *context, const QString &message) {
    SnackBarData snack;
    snack.message = message;
    snack.duration = std::chrono::milliseconds(4000);
    OverlayHost::of(context)->showSnackBar(snack);
}

void closeRouteOf(QWidget *body, bool result) {
    if (GlassModalRoute *route = GlassModalRoute::of(body)) route->close(result);
}

} // namespace

QCoro::Task<bool> confirmPendingBuyer(QWidget *context) {
    auto *cancel = new QPushButton(AddContactTexts::cancel);
    cancel->setObjectName(QStringLiteral("pendingBuyerCancel"));
    cancel->setFlat(true);
    auto *proceed = new QPushButton(AddContactTexts::proceed);
    proceed->setObjectName(QStringLiteral("pendingBuyerContinue"));
    proceed->setStyleSheet(
        QStringLiteral("QPushButton{background:#0047AB;color:white;border:none;border-radius:10px;padding:8px 18px}"));
    auto *dialog = new GlassAlertDialog(AddContactTexts::pendingBuyerTitle, AddContactTexts::pendingBuyerQuestion,
                                        {cancel, proceed});
    dialog->setObjectName(QStringLiteral("pendingBuyerDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeRouteOf(dialog, false); });
    QObject::connect(proceed, &QAbstractButton::clicked, dialog, [dialog] { closeRouteOf(dialog, true); });
    GlassDialogOptions options;
    options.barrierDismissible = false;
    QCoro::Task<std::optional<bool>> shown = showGlassDialog<bool>(context, dialog, options);
    const std::optional<bool> answer = co_await std::move(shown);
    co_return answer.value_or(false);
}

AddContactScreen::AddContactScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container) {
    setObjectName(QStringLiteral("AddContactScreen"));
    QPointer<AddContactScreen> self(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    TextStyle titleStyle;
    titleStyle.fontSize = 16;
    titleStyle.weight = 700;
    titleStyle.color = QColor(AppPalette::text);
    GlassAppBar::Options bar;
    bar.title = new StyledText(AddContactTexts::title, titleStyle);
    outer->addWidget(new GlassAppBar(bar));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    scroll->setWidget(new ResponsiveContent(body, PageWidth::form));

    column->addWidget(sectionHeader(AddContactTexts::identitySection, QStringLiteral("badge")));
    column->addSpacing(12);

    // The mode switch.
    auto *tile = new QWidget;
    auto *tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(16, 12, 16, 12);
    tileRow->setSpacing(12);
    tileRow->addWidget(new IconView(AppIcon::named(QStringLiteral("manage_search")), 24, QColor(kBrand)), 0,
                       Qt::AlignTop);
    auto *tileTexts = new QVBoxLayout;
    tileTexts->setSpacing(2);
    tileTexts->addWidget(line(AddContactTexts::inquiryToggleTitle, 16, AppPalette::text));
    tileTexts->addWidget(line(AddContactTexts::inquiryToggleSubtitle, 12, AppPalette::secondaryText));
    tileRow->addLayout(tileTexts, 1);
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

    m_costLine = new QWidget;
    auto *costLayout = new QVBoxLayout(m_costLine);
    costLayout->setContentsMargins(0, 0, 0, 12);
    costLayout->addWidget(centredNote(AddContactTexts::inquiryCost));
    column->addWidget(m_costLine);

    // National id, with its verdict under it.
    AppTextField::Options nid;
    nid.labelText = AddContactTexts::nationalIdLabel;
    nid.keyboardType = Qt::ImhDigitsOnly;
    nid.inputFormatters = {std::make_shared<PersianDigitInputFormatter>(10)};
    nid.textDirection = Qt::LeftToRight;
    nid.onChanged = [self](const QString &text) {
        if (self) self->onNationalIdChanged(text);
    };
    m_nid = new AppTextField(nid);
    m_nid->setObjectName(QStringLiteral("nationalIdField"));
    column->addWidget(m_nid);
    m_nidHelper = new QWidget;
    m_nidHelper->setObjectName(QStringLiteral("nationalIdHelper"));
    auto *helperRow = new QHBoxLayout(m_nidHelper);
    helperRow->setContentsMargins(12, 4, 12, 0);
    helperRow->setSpacing(6);
    m_nidValidIcon = new IconView(AppIcon::named(QStringLiteral("check_circle")), 16, QColor(kSuccess));
    m_nidInvalidIcon = new IconView(AppIcon::named(QStringLiteral("cancel")), 16, QColor(kError));
    m_nidHelperText = line(QString(), 12, kSuccess);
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
    dob.onChanged = [self](const QString &) {
        if (self) self->onBirthDateChanged();
    };
    m_birthDate = new AppTextField(dob);
    m_birthDate->setObjectName(QStringLiteral("birthDateField"));
    auto *dobBox = new QWidget;
    auto *dobLayout = new QVBoxLayout(dobBox);
    dobLayout->setContentsMargins(0, 0, 0, 14);
    dobLayout->addWidget(m_birthDate);
    column->addWidget(dobBox);

    PhoneTextField::Options phone;
    phone.onChanged = [self](const QString &text) {
        if (self) self->onPhoneChanged(text);
    };
    m_phone = new PhoneTextField(phone);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    column->addWidget(m_phone);
    column->addSpacing(16);

    // Inquiry mode: the checks and their results.
    m_identityBlock = new QWidget;
    auto *identityLayout = new QVBoxLayout(m_identityBlock);
    identityLayout->setContentsMargins(0, 0, 0, 0);
    identityLayout->setSpacing(0);
    m_verify =
        outlineButton(AddContactTexts::verify, QStringLiteral("verified_user"), QStringLiteral("verifyButton"), [self] {
            if (self) self->verifyIdentity();
        });
    identityLayout->addWidget(m_verify);
    m_verifyNeeds = centredNote(AddContactTexts::verifyNeeds);
    m_verifyNeeds->setContentsMargins(0, 6, 0, 0);
    identityLayout->addWidget(m_verifyNeeds);
    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    identityLayout->addWidget(m_results);
    column->addWidget(m_identityBlock);

    // Manual mode: the name typed in.
    m_manualBlock = new QWidget;
    auto *manualLayout = new QVBoxLayout(m_manualBlock);
    manualLayout->setContentsMargins(0, 0, 0, 0);
    manualLayout->setSpacing(0);
    manualLayout->addWidget(line(AddContactTexts::manualIntro, 12, AppPalette::secondaryText));
    manualLayout->addSpacing(12);
    const auto nameField = [self](const QString &label) {
        AppTextField::Options options;
        options.labelText = label;
        options.textAlign = Qt::AlignRight;
        options.textDirection = Qt::RightToLeft;
        options.onChanged = [self](const QString &) {
            if (self) self->onManualNameChanged();
        };
        return new AppTextField(options);
    };
    m_firstName = nameField(AddContactTexts::firstNameLabel);
    m_firstName->setObjectName(QStringLiteral("firstNameField"));
    m_lastName = nameField(AddContactTexts::lastNameLabel);
    m_lastName->setObjectName(QStringLiteral("lastNameField"));
    connect(m_firstName->lineEdit(), &QLineEdit::returnPressed, m_lastName->lineEdit(),
            [this] { m_lastName->lineEdit()->setFocus(); });
    manualLayout->addWidget(m_firstName);
    manualLayout->addSpacing(14);
    manualLayout->addWidget(m_lastName);
    column->addWidget(m_manualBlock);

    // The credit query, once the customer is ready.
    m_creditBlock = new QWidget;
    auto *creditLayout = new QVBoxLayout(m_creditBlock);
    creditLayout->setContentsMargins(0, 24, 0, 0);
    creditLayout->setSpacing(0);
    creditLayout->addWidget(sectionHeader(AddContactTexts::creditSection, QStringLiteral("analytics")));
    creditLayout->addSpacing(12);
    m_creditButton = outlineButton(AddContactTexts::creditQuery, QStringLiteral("search"),
                                   QStringLiteral("creditQueryButton"), [self] {
                                       if (self) self->queryCreditScore();
                                   });
    creditLayout->addWidget(m_creditButton);
    m_creditOutput = new QWidget;
    m_creditOutputLayout = new QVBoxLayout(m_creditOutput);
    m_creditOutputLayout->setContentsMargins(0, 0, 0, 0);
    m_creditOutputLayout->setSpacing(0);
    creditLayout->addWidget(m_creditOutput);
    column->addWidget(m_creditBlock);

    column->addSpacing(32);
    AppButton::Options saveOptions;
    saveOptions.label = AddContactTexts::save;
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

    rebuildResults();
    rebuildCredit();
    refresh();
}

QString AddContactScreen::saveErrorMessage(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) {
        // The server's own words first (mapped like every server text). The client attaches
        // its general text to every failed answer, so the statuses this page knows better
        // come before it.
        const QString server = ErrorHandlerInterceptor::serverMessage(network->responseData());
        if (!server.isNull()) return mapApiError(server);
        switch (network->statusCode().value_or(0)) {
        case 401: return AddContactTexts::sessionExpired;
        case 403: return AddContactTexts::sellerOnly;
        case 409: return AddContactTexts::alreadyContact;
        default: break;
        }
        if (const auto *app = network->causeAs<AppException>()) return app->message();
    }
    if (const auto *state = dynamic_cast<const StateError *>(&error)) {
        if (state->code() == QStringLiteral("seller session required")) return AddContactTexts::sellerRequired;
        if (state->code() == QStringLiteral("identity_required")) return AddContactTexts::identityRequired;
        if (state->code() == QStringLiteral("shahkar_required")) return AddContactTexts::shahkarRequired;
        if (state->code() == QStringLiteral("manual_name_required")) return AddContactTexts::manualNotReady;
    }
    if (dynamic_cast<const OnlineRequiredException *>(&error)) return mutationErrorMessage(error);
    return AddContactTexts::saveFailed;
}

bool AddContactScreen::manualNameOk() const {
    return !m_firstName->text().trimmed().isEmpty() && !m_lastName->text().trimmed().isEmpty();
}

QString AddContactScreen::nationalIdValue() const { return normalisePersianDigits(m_nid->text().trimmed()); }

QString AddContactScreen::birthDateValue() const { return normalisePersianDigits(m_birthDate->text().trimmed()); }

bool AddContactScreen::canVerify() const {
    const QString date = birthDateValue();
    return validateNationalId(nationalIdValue()) && !date.isEmpty() && birthDatePattern().match(date).hasMatch() &&
           m_phoneValid;
}

bool AddContactScreen::verifiedOk() const {
    if (m_inquiryEnabled)
        return m_identityDone && m_shahkarDone && m_identity && !m_identityFailed && m_shahkarMatched == true;
    return m_nidValid && m_phoneValid && manualNameOk();
}

std::optional<QString> AddContactScreen::phoneE164() const {
    const QString text = m_phone->text().trimmed();
    if (std::optional<QString> number = normalizeIranMobile(text)) return number;
    return normalizeIranMobile(QStringLiteral("+98") + text);
}

void AddContactScreen::resetVerification() {
    m_identity.reset();
    m_identityDone = false;
    m_identityFailed = false;
    m_identityError.reset();
    m_shahkarDone = false;
    m_shahkarMatched.reset();
    m_shahkarError.reset();
    m_shahkarMessage.clear();
}

// Results belong to the person they were asked for: a change of the national id, the mobile
// number or the mode drops any credit result with the checks.
void AddContactScreen::onNationalIdChanged(const QString &text) {
    m_nidValid = validateNationalId(normalisePersianDigits(text.trimmed()));
    m_nidError.clear();
    resetVerification();
    m_creditResult.reset();
    m_creditError.reset();
    rebuildResults();
    rebuildCredit();
    refresh();
}

void AddContactScreen::onBirthDateChanged() {
    m_birthDateError.clear();
    resetVerification();
    rebuildResults();
    refresh();
}

void AddContactScreen::onPhoneChanged(const QString &text) {
    m_phoneValid = isValidIranMobile(text) || isValidIranMobile(QStringLiteral("+98") + text);
    resetVerification();
    m_creditResult.reset();
    m_creditError.reset();
    rebuildResults();
    rebuildCredit();
    refresh();
}

void AddContactScreen::onInquiryToggle(bool on) {
    if (m_verifying || m_saving) {
        m_inquirySwitch->setOn(m_inquiryEnabled);
        return;
    }
    m_inquiryEnabled = on;
    resetVerification();
    m_creditResult.reset();
    m_creditError.reset();
    m_birthDateError.clear();
    rebuildResults();
    rebuildCredit();
    refresh();
}

void AddContactScreen::onManualNameChanged() { refresh(); }

void AddContactScreen::refresh() {
    const bool ready = verifiedOk();
    m_inquirySwitch->setEnabled(!m_verifying && !m_saving);
    m_costLine->setVisible(m_inquiryEnabled);
    m_identityBlock->setVisible(m_inquiryEnabled);
    m_birthDate->parentWidget()->setVisible(m_inquiryEnabled);
    m_manualBlock->setVisible(!m_inquiryEnabled);

    const bool hasNid = !m_nid->text().isEmpty();
    m_nidHelper->setVisible(hasNid);
    m_nidValidIcon->setVisible(m_nidValid);
    m_nidInvalidIcon->setVisible(!m_nidValid);
    m_nidHelperText->setText(m_nidValid ? AddContactTexts::nationalIdValid : AddContactTexts::nationalIdInvalid);
    TextStyle helperStyle = m_nidHelperText->textStyle();
    helperStyle.color = QColor(m_nidValid ? kSuccess : kError);
    m_nidHelperText->setTextStyle(helperStyle);
    m_nid->setErrorText(m_nidError);
    m_birthDate->setErrorText(m_inquiryEnabled ? m_birthDateError : QString());
    m_phone->setErrorText(!m_phone->text().isEmpty() && !m_phoneValid ? AddContactTexts::phoneInvalid : QString());

    m_verify->setLabel(m_verifying ? AddContactTexts::verifying : AddContactTexts::verify);
    m_verify->setLoading(m_verifying);
    m_verify->setEnabled(canVerify() && !m_verifying);
    m_verifyNeeds->setVisible(!canVerify() && !m_verifying);

    m_creditBlock->setVisible(ready);
    m_creditButton->setLoading(m_creditLoading);
    m_creditButton->setEnabled(m_nidValid && m_phoneValid && !m_creditLoading);

    m_save->setLoading(m_saving);
    m_save->setEnabled(ready && !m_verifying && !m_creditLoading);
    m_notReady->setVisible(!ready);
    m_notReady->setText(m_inquiryEnabled ? AddContactTexts::inquiryNotReady : AddContactTexts::manualNotReady);
}

void AddContactScreen::rebuildResults() {
    clearRebuiltLayout(m_resultsLayout);
    if (m_identityDone) {
        m_resultsLayout->addSpacing(20);
        m_resultsLayout->addWidget(subSectionLabel(AddContactTexts::identityLabel));
        m_resultsLayout->addSpacing(8);
        if (m_identityFailed) {
            m_resultsLayout->addWidget(errorBanner(m_identityError.value_or(AddContactTexts::identityFailed),
                                                   QStringLiteral("identityError")));
            m_resultsLayout->addSpacing(8);
            m_resultsLayout->addWidget(centredNote(AddContactTexts::identityRequiredNote, kError));
        } else if (m_identity) {
            m_resultsLayout->addWidget(identityCard(*m_identity));
        }
    }
    if (m_shahkarDone) {
        m_resultsLayout->addSpacing(20);
        m_resultsLayout->addWidget(subSectionLabel(AddContactTexts::shahkarLabel));
        m_resultsLayout->addSpacing(8);
        if (!m_shahkarError)
            m_resultsLayout->addWidget(shahkarBanner(m_shahkarMatched.value_or(false), m_shahkarMessage));
        else
            m_resultsLayout->addWidget(errorBanner(*m_shahkarError, QStringLiteral("shahkarError")));
        if (m_shahkarMatched != true) {
            m_resultsLayout->addSpacing(8);
            StyledText *note = centredNote(
                m_shahkarError ? AddContactTexts::shahkarNotDone : AddContactTexts::ownNumberRequired, kError);
            note->setObjectName(QStringLiteral("shahkarNote"));
            m_resultsLayout->addWidget(note);
        }
    }
    m_results->setVisible(m_identityDone || m_shahkarDone);
}

void AddContactScreen::rebuildCredit() {
    clearRebuiltLayout(m_creditOutputLayout);
    if (m_creditError) {
        m_creditOutputLayout->addSpacing(8);
        StyledText *error = centredNote(*m_creditError, kError);
        error->setObjectName(QStringLiteral("creditError"));
        m_creditOutputLayout->addWidget(error);
    }
    if (m_creditResult) {
        m_creditOutputLayout->addSpacing(12);
        m_creditOutputLayout->addWidget(creditResultCard(*m_creditResult));
    }
    m_creditOutput->setVisible(m_creditError || m_creditResult);
}

void AddContactScreen::applyPickedBirthDate(const QString &date) {
    if (date == m_birthDate->text()) return;
    m_birthDate->setText(date);
    onBirthDateChanged();
}

void AddContactScreen::pickBirthDate() {
    if (m_verifying || m_saving) return;
    runDetached(runPickBirthDate(QPointer<AddContactScreen>(this), m_birthDate->text()), QStringLiteral("birth date"));
}

QCoro::Task<void> AddContactScreen::runPickBirthDate(QPointer<AddContactScreen> self, QString current) {
    QCoro::Task<std::optional<QString>> pick = ::pickBirthDate(QPointer<QWidget>(self.data()), current);
    const std::optional<QString> picked = co_await std::move(pick);
    if (!self || !picked) co_return;
    self->applyPickedBirthDate(*picked);
}

void AddContactScreen::verifyIdentity() {
    if (m_verifying || m_saving || !canVerify()) return;
    const std::optional<QString> mobile = phoneE164();
    if (!mobile) return;
    m_verifying = true;
    resetVerification();
    rebuildResults();
    refresh();
    runDetached(runVerify(QPointer<AddContactScreen>(this), m_container, nationalIdValue(), birthDateValue(), *mobile),
                QStringLiteral("customer identity check"));
}

QCoro::Task<void> AddContactScreen::runVerify(QPointer<AddContactScreen> self, ProviderContainer *container,
                                              QString nationalId, QString birthDate, QString mobile) {
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<LocalAccount>> ensure = ensureSellerAccountActive(container);
        const std::optional<LocalAccount> seller = co_await std::move(ensure);
        if (!seller) {
            if (self) showSnack(self, AddContactTexts::sellerRequired);
        } else if (self) {
            QCoro::Task<void> person = runPersonData(self, container, birthDate, nationalId);
            QCoro::Task<void> match = runShahkar(self, container, nationalId, mobile);
            co_await std::move(person);
            co_await std::move(match);
            if (self) self->rebuildResults();
        }
    } catch (const std::exception &error) {
        failure = saveErrorMessage(error);
    } catch (...) {
        failure = AddContactTexts::saveFailed;
    }
    if (!self) co_return;
    if (failure) showSnack(self, *failure);
    self->m_verifying = false;
    self->refresh();
}

QCoro::Task<void> AddContactScreen::runPersonData(QPointer<AddContactScreen> self, ProviderContainer *container,
                                                  QString birthDate, QString nationalId) {
    QString failure;
    try {
        std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
        QCoro::Task<IdentityInquiryResult> call = api->inquireForContact(birthDate, nationalId);
        const IdentityInquiryResult found = co_await std::move(call);
        if (!self) co_return;
        IdentityInquiryResult identity;
        identity.firstName = found.firstName;
        identity.lastName = found.lastName;
        identity.fatherName = found.fatherName;
        identity.gender = found.gender;
        self->m_identity = identity;
        self->m_identityFailed = false;
        self->m_identityDone = true;
        self->m_identityError.reset();
        co_return;
    } catch (const std::exception &error) {
        failure = checkErrorText(error);
    } catch (...) {
        failure = userFacingErrorMessage();
    }
    if (!self) co_return;
    self->m_identity.reset();
    self->m_identityFailed = true;
    self->m_identityDone = true;
    self->m_identityError = failure;
}

QCoro::Task<void> AddContactScreen::runShahkar(QPointer<AddContactScreen> self, ProviderContainer *container,
                                               QString nationalId, QString mobile) {
    QString failure;
    try {
        std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
        QCoro::Task<ShahkarResult> call = api->verifyShahkar(mobile, nationalId);
        const ShahkarResult result = co_await std::move(call);
        if (!self) co_return;
        self->m_shahkarMatched = result.matched;
        self->m_shahkarMessage = result.message;
        self->m_shahkarDone = true;
        self->m_shahkarError.reset();
        co_return;
    } catch (const std::exception &error) {
        failure = checkErrorText(error);
    } catch (...) {
        failure = userFacingErrorMessage();
    }
    if (!self) co_return;
    self->m_shahkarDone = true;
    self->m_shahkarError = failure;
}

void AddContactScreen::queryCreditScore() {
    if (m_creditLoading || m_saving) return;
    const QString nationalId = nationalIdValue();
    const std::optional<QString> mobile = phoneE164();
    if (!validateNationalId(nationalId) || !mobile) return;
    m_creditLoading = true;
    m_creditError.reset();
    m_creditResult.reset();
    rebuildCredit();
    refresh();
    runDetached(runCreditQuery(QPointer<AddContactScreen>(this), m_container, nationalId, *mobile),
                QStringLiteral("customer credit query"));
}

QCoro::Task<void> AddContactScreen::runCreditQuery(QPointer<AddContactScreen> self, ProviderContainer *container,
                                                   QString nationalId, QString mobile) {
    std::optional<QString> error;
    std::optional<CreditQueryResult> result;
    try {
        QCoro::Task<std::optional<LocalAccount>> ensure = ensureSellerAccountActive(container);
        const std::optional<LocalAccount> seller = co_await std::move(ensure);
        if (!seller) {
            error = AddContactTexts::sellerRequired;
        } else if (self) {
            std::shared_ptr<UserCounterpartyApi> counterparties = container->read(userCounterpartyApiProvider);
            QCoro::Task<CounterpartyResolve> resolving = counterparties->resolve(nationalId, mobile);
            const CounterpartyResolve resolved = co_await std::move(resolving);
            if (self) {
                if (!resolved.canQueryCredit || resolved.nationalIdHash.isEmpty()) {
                    error = AddContactTexts::creditNotPossible;
                } else {
                    std::shared_ptr<SellerRemoteDataSource> remote = container->read(sellerRemoteDsProvider);
                    QCoro::Task<std::optional<CreditQueryResult>> lookup =
                        remote->queryCreditScore(resolved.nationalIdHash);
                    const std::optional<CreditQueryResult> found = co_await std::move(lookup);
                    if (found)
                        result = *found;
                    else
                        error = AddContactTexts::creditFailed;
                }
            }
        }
    } catch (const InsufficientBalanceException &) {
        error = AddContactTexts::creditNoBalance;
    } catch (const std::exception &failure) {
        error = UserCounterpartyApi::requiresBuyerAccount(failure) ? AddContactTexts::creditBuyerRequired
                                                                   : AddContactTexts::creditFailed;
    } catch (...) {
        error = AddContactTexts::creditFailed;
    }
    if (!self) co_return;
    self->m_creditError = error;
    self->m_creditResult = result;
    self->m_creditLoading = false;
    self->rebuildCredit();
    self->refresh();
}

bool AddContactScreen::validateForm() {
    const QString nid = nationalIdValue();
    if (nid.isEmpty())
        m_nidError = AddContactTexts::fieldRequired;
    else if (!validateNationalId(nid))
        m_nidError = AddContactTexts::nationalIdInvalid;
    else
        m_nidError.clear();
    m_birthDateError.clear();
    if (m_inquiryEnabled) {
        const QString date = birthDateValue();
        if (date.isEmpty())
            m_birthDateError = AddContactTexts::fieldRequired;
        else if (!birthDatePattern().match(date).hasMatch())
            m_birthDateError = AddContactTexts::birthDateFormat;
    }
    refresh();
    return m_nidError.isEmpty() && m_birthDateError.isEmpty();
}

void AddContactScreen::save() {
    if (m_saving || m_verifying || m_creditLoading) return;
    if (!validateForm()) return;
    QString name;
    if (m_inquiryEnabled) {
        if (m_shahkarMatched != true) {
            showSnack(this, saveErrorMessage(StateError(QStringLiteral("shahkar_required"))));
            return;
        }
        if (!m_identity || m_identityFailed) {
            showSnack(this, saveErrorMessage(StateError(QStringLiteral("identity_required"))));
            return;
        }
        name = m_identity->fullName().trimmed();
    } else {
        if (!manualNameOk()) {
            showSnack(this, saveErrorMessage(StateError(QStringLiteral("manual_name_required"))));
            return;
        }
        name = m_firstName->text().trimmed() + QLatin1Char(' ') + m_lastName->text().trimmed();
    }
    if (name.isEmpty()) return;
    const QString nationalId = nationalIdValue();
    if (!validateNationalId(nationalId)) return;
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    m_saving = true;
    refresh();
    runDetached(runSave(QPointer<AddContactScreen>(this), m_container, name, m_inquiryEnabled, nationalId, phoneE164()),
                QStringLiteral("customer save"));
}

QCoro::Task<void> AddContactScreen::runSave(QPointer<AddContactScreen> self, ProviderContainer *container, QString name,
                                            bool identityVerified, QString nationalId, std::optional<QString> mobile) {
    std::optional<QString> failure;
    try {
        const std::function<QCoro::Task<QString>()> prepare = container->read(prepareContactSaveProvider);
        QCoro::Task<QString> prepared = prepare();
        co_await std::move(prepared);
        if (!self) co_return;

        std::shared_ptr<UserCounterpartyApi> api = container->read(userCounterpartyApiProvider);
        std::optional<CounterpartyResolve> answer;
        bool needsBuyerAnswer = false;
        try {
            QCoro::Task<CounterpartyResolve> link = api->linkContact(false, name, identityVerified, nationalId, mobile);
            answer = co_await std::move(link);
        } catch (const std::exception &error) {
            if (!UserCounterpartyApi::requiresBuyerAccount(error)) throw;
            needsBuyerAnswer = true;
        }
        if (needsBuyerAnswer) {
            bool proceed = false;
            if (self) {
                QCoro::Task<bool> asking = confirmPendingBuyer(self);
                proceed = co_await std::move(asking);
            }
            if (!proceed || !self) {
                if (self) {
                    self->m_saving = false;
                    self->refresh();
                }
                co_return;
            }
            QCoro::Task<CounterpartyResolve> again = api->linkContact(true, name, identityVerified, nationalId, mobile);
            answer = co_await std::move(again);
        }
        if (!self) co_return;
        self->finishSave(*answer, name, mobile);
        co_return;
    } catch (const std::exception &error) {
        failure = saveErrorMessage(error);
    } catch (...) {
        failure = AddContactTexts::saveFailed;
    }
    if (!self) co_return;
    showSnack(self, *failure);
    self->m_saving = false;
    self->refresh();
}

void AddContactScreen::finishSave(const CounterpartyResolve &answer, const QString &name,
                                  const std::optional<QString> &mobile) {
    QPointer<OverlayHost> messenger(OverlayHost::of(this));
    ProviderContainer *container = m_container;
    const std::optional<CreditQueryResult> credit = m_creditResult;
    if (Router *router = Router::of(this)) {
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/seller/contacts"));
    }
    if (messenger) {
        SnackBarData snack;
        snack.message =
            answer.notificationQueued == false ? AddContactTexts::savedWithoutNotice : AddContactTexts::saved;
        snack.duration = std::chrono::milliseconds(4000);
        messenger->showSnackBar(snack);
    }
    UserRelationsApi::invalidateAllCache();
    // The new customer goes to the head of the customer list at once, without a reload.
    if (container && !answer.nationalIdHash.isEmpty()) {
        domain::Contact contact;
        contact.hashId = answer.nationalIdHash;
        contact.userHash = answer.userHash;
        contact.isVerified = answer.isVerified;
        contact.name = name;
        contact.phone = mobile;
        if (credit) {
            contact.creditGrade = credit->grade;
            contact.creditScore = credit->score;
        }
        contact.createdAt = Clock::instance().now();
        try {
            contactListProvider.notifier(*container)->upsertLinkedContact(contact, mobile);
        } catch (...) {
        }
    }
    m_saving = false;
    refresh();
}
