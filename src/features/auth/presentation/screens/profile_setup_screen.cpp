#include "features/auth/presentation/screens/profile_setup_screen.h"

#include "core/account/account_database.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/async/detached.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_session.h"
#include "core/auth/registration_session.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/errors/error_messages.h"
#include "core/export/contact_export_sealer.h"
#include "core/network/network_error.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/storage/app_secret_storage.h"
#include "core/sync/sync_coordinator.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "core/validation/text_input_formatters.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/auth_providers.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/styled_text.h"

#include <QCoro/QCoroFuture>

#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr QRgb kSuccess = 0xFF16A34A;
const QString kUserPhoneSetting = QStringLiteral("user.phone");
const QString kUserAvatarSetting = QStringLiteral("user.avatar_b64");
const QString kNidCompleteKey = QStringLiteral("nid_complete");

// The "error" member of a failed answer whose body is a JSON object.
std::optional<QString> serverErrorOf(const NetworkError &error) {
    const QJsonValue data = error.responseData();
    if (!data.isObject()) return std::nullopt;
    const QJsonValue member = data.toObject().value(QStringLiteral("error"));
    if (member.isUndefined() || member.isNull()) return std::nullopt;
    return member.toVariant().toString();
}

QString codePageTarget(const QString &phone) {
    return phone.isEmpty() ? QStringLiteral("/login")
                           : QStringLiteral("/otp?phone=") + QString::fromLatin1(QUrl::toPercentEncoding(phone));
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

// A box lightly tinted with a colour.
class TintedBox : public QWidget {
public:
    explicit TintedBox(QRgb color, QWidget *parent = nullptr) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        QColor fill(m_color);
        fill.setAlphaF(0.08);
        p.fillPath(path, fill);
        QColor border(m_color);
        border.setAlphaF(0.35);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }

private:
    QRgb m_color;
};

// An icon and a text in one colour, in a box tinted with it.
QWidget *resultCard(const QString &icon, QRgb color, const QString &text, const QString &objectName) {
    auto *box = new TintedBox(color);
    box->setObjectName(objectName);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(AppIcon::named(icon), 22, QColor(color)), 0, Qt::AlignTop);
    StyledText *label = line(text, 14, color, 600);
    label->setObjectName(QStringLiteral("resultText"));
    row->addWidget(label, 1);
    return box;
}

// The portrait clipped to a circle.
class Portrait : public QWidget {
public:
    explicit Portrait(QPixmap picture, QWidget *parent = nullptr) : QWidget(parent), m_picture(std::move(picture)) {
        setFixedSize(56, 56);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    }

private:
    QPixmap m_picture;
};

// A person icon in a tinted circle.
class PersonBadge : public QWidget {
public:
    explicit PersonBadge(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(56, 56);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new IconView(AppIcon::named(QStringLiteral("person")), 30, QColor(kSuccess)), 0,
                          Qt::AlignCenter);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(kSuccess);
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
    }
};

// The person the inquiry found: portrait, full name and the father's name.
QWidget *identityCard(const IdentityInquiryResult &person) {
    auto *box = new TintedBox(kSuccess);
    box->setObjectName(QStringLiteral("identityCard"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    QPixmap picture;
    QWidget *face = nullptr;
    if (person.avatar && picture.loadFromData(*person.avatar))
        face = new Portrait(picture);
    else
        face = new PersonBadge;
    face->setObjectName(person.avatar && !picture.isNull() ? QStringLiteral("identityPortrait")
                                                           : QStringLiteral("identityPersonIcon"));
    row->addWidget(face);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    StyledText *name = line(person.fullName(), 16, AppPalette::text, 700);
    name->setObjectName(QStringLiteral("identityName"));
    column->addWidget(name);
    if (!person.fatherName.isEmpty()) {
        StyledText *father = line(AuthTexts::childOf + person.fatherName, 13, AppPalette::secondaryText);
        father->setObjectName(QStringLiteral("identityFather"));
        column->addWidget(father);
    }
    row->addLayout(column, 1);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("verified")), 24, QColor(kSuccess)));
    return box;
}

// Opens the birth-date picker from the keyboard: Space, or Alt+Down as on a date box.
class PickerKeys : public QObject {
public:
    PickerKeys(QObject *parent, std::function<void()> open) : QObject(parent), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) ||
                (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
                m_open();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

} // namespace

ProfileSetupScreen::ProfileSetupScreen(ProviderContainer *container, QString role, QWidget *parent)
    : QWidget(parent), m_container(container), m_role(std::move(role)) {
    setObjectName(QStringLiteral("ProfileSetupScreen"));
    QPointer<ProfileSetupScreen> self(this);
    auto *back = new AppBackButton({.color = std::nullopt, .onPressed = [self] {
                                        if (self) self->goBack();
                                    }});
    back->setToolTip(AuthTexts::backToPrevious);
    m_back = back;
    auto *bar = authAppBar(AuthTexts::profileTitle, back);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    layout->addSpacing(12);

    m_expiredNotice = new QWidget;
    m_expiredNotice->setObjectName(QStringLiteral("sessionExpiredNotice"));
    auto *expiredLayout = new QVBoxLayout(m_expiredNotice);
    expiredLayout->setContentsMargins(0, 0, 0, 0);
    expiredLayout->setSpacing(10);
    auto *expiredBox = new TintedBox(AppPalette::error);
    auto *expiredBoxLayout = new QVBoxLayout(expiredBox);
    expiredBoxLayout->setContentsMargins(14, 12, 14, 12);
    expiredBoxLayout->addWidget(line(AuthTexts::sessionExpiredNotice, 14, AppPalette::error, 600));
    expiredLayout->addWidget(expiredBox);
    m_resendCode = authButton(AuthTexts::resendVerificationCode, [self] {
        if (self) self->goToOtpAgain();
    });
    m_resendCode->setObjectName(QStringLiteral("resendCodeButton"));
    expiredLayout->addWidget(m_resendCode);
    m_expiredNotice->hide();
    layout->addWidget(m_expiredNotice);

    m_nationalIdCheck = new IconView(AppIcon::named(QStringLiteral("check_circle")), 22, QColor(kSuccess));
    m_nationalIdCheck->setObjectName(QStringLiteral("nationalIdAccepted"));
    m_nationalIdCheck->hide();
    AppTextField::Options nid;
    nid.labelText = AuthTexts::nationalIdLabel;
    nid.hintText = AuthTexts::nationalIdHint;
    nid.keyboardType = Qt::ImhDigitsOnly;
    nid.maxLength = 10;
    nid.inputFormatters = {std::make_shared<PersianDigitInputFormatter>(10)};
    nid.textAlign = Qt::AlignHCenter;
    nid.textDirection = Qt::LeftToRight;
    nid.suffixIcon = m_nationalIdCheck;
    nid.onChanged = [self](const QString &text) {
        if (self) self->onNationalIdChanged(text);
    };
    nid.onSubmitted = [self](const QString &) {
        if (self) self->pickBirthDate();
    };
    m_nationalId = new AppTextField(nid);
    m_nationalId->setObjectName(QStringLiteral("nationalIdField"));
    layout->addWidget(m_nationalId);

    AppTextField::Options dob = birthDateFieldOptions(AuthTexts::birthDateLabel, AuthTexts::birthDateHint);
    dob.onTap = [self] {
        if (self) self->pickBirthDate();
    };
    dob.onSubmitted = [self](const QString &) {
        if (self) self->inquireIdentity();
    };
    dob.onChanged = [self](const QString &) {
        if (self) self->onBirthDateChanged();
    };
    m_birthDate = new AppTextField(dob);
    m_birthDate->setObjectName(QStringLiteral("birthDateField"));
    m_birthDate->lineEdit()->installEventFilter(new PickerKeys(m_birthDate, [self] {
        if (self) self->pickBirthDate();
    }));
    layout->addWidget(m_birthDate);

    m_check = authButton(
        AuthTexts::identityCheck,
        [self] {
            if (self) self->inquireIdentity();
        },
        AppButtonVariant::outline, AppIcon::named(QStringLiteral("verified_user")));
    m_check->setObjectName(QStringLiteral("identityCheckButton"));
    layout->addWidget(m_check);
    layout->addWidget(line(AuthTexts::inquiryNote, 12, AppPalette::secondaryText, 400, Qt::AlignHCenter));

    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(10);
    layout->addWidget(m_results);

    m_save = authButton(AuthTexts::save, [self] {
        if (self) self->submit();
    });
    m_save->setObjectName(QStringLiteral("saveProfileButton"));
    layout->addWidget(m_save);
    layout->addStretch();
    installAuthPage(this, column, bar);
    rebuildResults();
    refresh();
    runDetached(checkRegistrationSession(self), QStringLiteral("profile session"));
}

bool ProfileSetupScreen::canSave() const {
    return m_inquiryDone && m_matchDone && m_person && !m_inquiryFailed && m_matched == true;
}

void ProfileSetupScreen::refresh() {
    m_expiredNotice->setVisible(m_sessionExpired);
    m_resendCode->setEnabled(!m_saving);
    m_back->setEnabled(!m_saving);
    m_nationalId->setErrorText(m_nationalIdError);
    m_nationalId->lineEdit()->setReadOnly(m_checking || m_saving);
    m_nationalIdCheck->setVisible(m_nationalIdAccepted);
    m_birthDate->setErrorText(m_birthDateError);
    m_check->setLabel(m_checking ? AuthTexts::identityChecking : AuthTexts::identityCheck);
    m_check->setLoading(m_checking);
    m_check->setEnabled(!m_saving && !m_checking && !m_sessionExpired);
    m_save->setLoading(m_saving);
    m_save->setEnabled(!m_saving && !m_sessionExpired && canSave());
}

void ProfileSetupScreen::rebuildResults() {
    clearRebuiltLayout(m_resultsLayout);
    const auto sectionLabel = [](const QString &text) { return line(text, 14, AppPalette::text, 700); };
    if (m_inquiryDone) {
        m_resultsLayout->addWidget(sectionLabel(AuthTexts::identitySection));
        if (m_inquiryFailed || !m_person) {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("person_off"), AppPalette::error,
                                                  m_inquiryError.value_or(AuthTexts::identityFailed),
                                                  QStringLiteral("identityFailedCard")));
            StyledText *note = line(AuthTexts::identityRequired, 13, AppPalette::error, 400, Qt::AlignHCenter);
            note->setObjectName(QStringLiteral("identityRequiredNote"));
            m_resultsLayout->addWidget(note);
        } else {
            m_resultsLayout->addWidget(identityCard(*m_person));
        }
    }
    if (m_matchDone) {
        m_resultsLayout->addWidget(sectionLabel(AuthTexts::matchSection));
        if (m_matchError) {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("wifi_off"), AppPalette::error, *m_matchError,
                                                  QStringLiteral("matchErrorCard")));
        } else if (m_matched == true) {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("verified_user"), kSuccess,
                                                  m_matchMessage.isEmpty() ? AuthTexts::matched : m_matchMessage,
                                                  QStringLiteral("matchedCard")));
        } else {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("gpp_bad"), AppPalette::error,
                                                  m_matchMessage.isEmpty() ? AuthTexts::notMatched : m_matchMessage,
                                                  QStringLiteral("notMatchedCard")));
            StyledText *note = line(AuthTexts::ownNumberRequired, 13, AppPalette::error, 400, Qt::AlignHCenter);
            note->setObjectName(QStringLiteral("ownNumberNote"));
            m_resultsLayout->addWidget(note);
        }
    }
    m_results->setVisible(m_inquiryDone || m_matchDone);
}

QCoro::Task<void> ProfileSetupScreen::checkRegistrationSession(QPointer<ProfileSetupScreen> self) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool valid = co_await RegistrationSession::hasValidPendingToken(storage);
    const std::optional<QString> phone = co_await RegistrationSession::pendingPhone(storage);
    if (!self) co_return;
    self->m_sessionExpired = !valid;
    self->m_pendingPhone = phone;
    self->refresh();
}

void ProfileSetupScreen::onNationalIdChanged(const QString &text) {
    m_nationalIdAccepted = validateNationalId(normalisePersianDigits(text.trimmed()));
    m_nationalIdError.clear();
    resetResults();
    refresh();
}

void ProfileSetupScreen::onBirthDateChanged() {
    m_birthDateError.clear();
    resetResults();
    refresh();
}

void ProfileSetupScreen::resetResults() {
    m_person.reset();
    m_inquiryDone = false;
    m_inquiryFailed = false;
    m_inquiryError.reset();
    m_matched.reset();
    m_matchDone = false;
    m_matchError.reset();
    m_matchMessage.clear();
    rebuildResults();
}

ProfileSetupScreen::Checked ProfileSetupScreen::fieldValues() const {
    return {normalisePersianDigits(m_nationalId->text().trimmed()),
            normalisePersianDigits(m_birthDate->text().trimmed())};
}

bool ProfileSetupScreen::validateFields() {
    static const QRegularExpression datePattern(QStringLiteral("^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2}$"));
    const Checked values = fieldValues();
    if (values.nationalId.isEmpty())
        m_nationalIdError = AuthTexts::fieldRequired;
    else if (!validateNationalId(values.nationalId))
        m_nationalIdError = AuthTexts::nationalIdInvalid;
    else
        m_nationalIdError.clear();
    if (values.birthDate.isEmpty())
        m_birthDateError = AuthTexts::fieldRequired;
    else if (!datePattern.match(values.birthDate).hasMatch())
        m_birthDateError = AuthTexts::birthDateFormat;
    else
        m_birthDateError.clear();
    refresh();
    return m_nationalIdError.isEmpty() && m_birthDateError.isEmpty();
}

void ProfileSetupScreen::pickBirthDate() {
    if (m_checking || m_saving) return;
    runDetached(runPickBirthDate(QPointer<ProfileSetupScreen>(this), m_birthDate->text()),
                QStringLiteral("birth date"));
}

QCoro::Task<void> ProfileSetupScreen::runPickBirthDate(QPointer<ProfileSetupScreen> self, QString current) {
    QCoro::Task<std::optional<QString>> pick = ::pickBirthDate(QPointer<QWidget>(self.data()), current);
    const std::optional<QString> picked = co_await std::move(pick);
    if (!self || !picked) co_return;
    self->applyPickedBirthDate(*picked);
}

void ProfileSetupScreen::applyPickedBirthDate(const QString &date) {
    if (date == m_birthDate->text()) return;
    m_birthDate->setText(date);
    onBirthDateChanged();
}

void ProfileSetupScreen::inquireIdentity() {
    if (m_checking || m_saving) return;
    if (!validateFields()) return;
    runDetached(runInquiry(QPointer<ProfileSetupScreen>(this), m_container), QStringLiteral("identity check"));
}

QCoro::Task<void> ProfileSetupScreen::runInquiry(QPointer<ProfileSetupScreen> self, ProviderContainer *container) {
    const std::optional<QString> stored = co_await kAppSecureStorage().read(RegistrationSession::pendingTokenKey);
    if (!self || self->m_checking) co_return;
    const QString token = stored.value_or(QString());
    if (token.isEmpty()) {
        self->goToOtpAgain(true);
        co_return;
    }
    const Checked values = self->fieldValues();
    self->m_checking = true;
    self->resetResults();
    self->refresh();
    // Both calls are in flight together; each writes only its own part of the state.
    QCoro::Task<void> person = runPersonData(self, container, values.birthDate, values.nationalId, token);
    QCoro::Task<void> match = runShahkar(self, container, values.nationalId, token);
    co_await std::move(person);
    co_await std::move(match);
    if (!self) co_return;
    self->m_checking = false;
    self->refresh();
}

QCoro::Task<void> ProfileSetupScreen::runPersonData(QPointer<ProfileSetupScreen> self, ProviderContainer *container,
                                                    QString birthDate, QString nationalId, QString token) {
    std::optional<QString> failure;
    try {
        std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
        QCoro::Task<IdentityInquiryResult> call = api->inquireForSignup(birthDate, nationalId, token);
        IdentityInquiryResult person = co_await std::move(call);
        if (!self) co_return;
        self->m_person = std::move(person);
        self->m_inquiryFailed = false;
        self->m_inquiryDone = true;
        self->m_inquiryError.reset();
        self->rebuildResults();
        self->refresh();
        co_return;
    } catch (const NetworkError &error) {
        const std::optional<QString> server = serverErrorOf(error);
        if (server && server->contains(AuthTexts::registrationExpiredMarker)) {
            if (self) self->goToOtpAgain(true);
            co_return;
        }
        failure = mapApiError(server.value_or(QString()));
    } catch (const std::exception &error) {
        failure = mapApiError(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = mapApiError(QString());
    }
    if (!self) co_return;
    self->m_person.reset();
    self->m_inquiryFailed = true;
    self->m_inquiryDone = true;
    self->m_inquiryError = failure;
    self->rebuildResults();
    self->refresh();
}

QCoro::Task<void> ProfileSetupScreen::runShahkar(QPointer<ProfileSetupScreen> self, ProviderContainer *container,
                                                 QString nationalId, QString token) {
    std::optional<QString> failure;
    try {
        std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
        QCoro::Task<ShahkarResult> call = api->verifyShahkarForSignup(nationalId, token);
        const ShahkarResult result = co_await std::move(call);
        if (!self) co_return;
        self->m_matched = result.matched;
        self->m_matchMessage = result.message;
        self->m_matchDone = true;
        self->m_matchError.reset();
        self->rebuildResults();
        self->refresh();
        co_return;
    } catch (const NetworkError &error) {
        failure = mapApiError(serverErrorOf(error).value_or(QString()));
    } catch (const std::exception &error) {
        failure = mapApiError(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = mapApiError(QString());
    }
    if (!self) co_return;
    self->m_matchDone = true;
    self->m_matchError = failure;
    self->rebuildResults();
    self->refresh();
}

void ProfileSetupScreen::setSaving(bool saving) {
    m_saving = saving;
    refresh();
}

void ProfileSetupScreen::submit() {
    if (m_saving || !canSave() || !m_person) return;
    if (m_person->fullName().trimmed().isEmpty()) return;
    setSaving(true);
    const Checked values = fieldValues();
    runDetached(runSubmit(QPointer<ProfileSetupScreen>(this), m_container, m_role, *m_person, values.nationalId,
                          values.birthDate),
                QStringLiteral("profile save"));
}

QCoro::Task<void> ProfileSetupScreen::runSubmit(QPointer<ProfileSetupScreen> self, ProviderContainer *container,
                                                QString role, IdentityInquiryResult person, QString nationalId,
                                                QString birthDate) {
    const AppSecretStorage storage = kAppSecureStorage();
    const QString fullName = person.fullName().trimmed();
    const std::optional<QString> storedToken = co_await storage.read(RegistrationSession::pendingTokenKey);
    const std::optional<QString> pendingPhone = co_await RegistrationSession::pendingPhone(storage);
    const QString token = storedToken.value_or(QString());
    if (token.isEmpty()) {
        if (!self) co_return;
        self->goToOtpAgain(true);
        if (self) self->setSaving(false);
        co_return;
    }
    std::optional<QString> failure;
    try {
        const QString avatar = person.avatar ? QString::fromLatin1(person.avatar->toBase64()) : QString();
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        RegistrationDetails details{avatar,     birthDate, fullName, person.lastName, person.firstName, person.lastName,
                                    nationalId, token,     role};
        QCoro::Task<AuthTokenPair> complete = api->completeRegistration(std::move(details));
        const AuthTokenPair pair = co_await std::move(complete);

        const QString hashId =
            pair.hashId.value_or(QString()).isEmpty() ? QStringLiteral("user-") + nationalId.left(4) : *pair.hashId;
        const QString phone = pendingPhone.value_or(QString());
        const QString phoneLast4 = phone.size() >= 4 ? phone.right(4) : QStringLiteral("----");

        AccountManager &accounts = AccountManager::instance();
        co_await accounts.init();
        const std::optional<QString> secondRole = co_await RegistrationSession::pendingSecondAccountRole(storage);
        // An ordinary sign-up starts the device afresh; a second account joins those there.
        if (!secondRole || secondRole->isEmpty()) co_await accounts.clearAllData();
        co_await accounts.addAccount(fullName, hashId, phoneLast4, role);
        co_await accounts.saveTokens(hashId, pair.accessToken, pair.refreshToken);
        co_await storage.write(AuthSession::legacyAccessTokenKey, pair.accessToken);
        co_await RegistrationSession::clearAll(storage);

        AppDatabase &database = AccountDatabase::forAccount(hashId);
        co_await database.wipeAllLocalUserData();
        co_await persistUserDisplayName(&database, fullName);
        co_await syncNationalIdHashFromToken(&database, pair.accessToken);
        UserSettingsDao settings(database);
        if (person.avatar) co_await settings.set(kUserAvatarSetting, QString::fromLatin1(person.avatar->toBase64()));
        std::optional<QString> mobile;
        if (!phone.isEmpty()) mobile = normalizeIranMobile(phone);
        if (mobile) co_await settings.set(kUserPhoneSetting, *mobile);
        const std::optional<QString> nidHash = co_await readAccountNationalIdHash(&database);
        if (nidHash && !nidHash->isEmpty()) {
            // The cipher of the account just added (the registry's may still be the previous one's).
            auto cipher = std::make_shared<AccountDataCipher>(storage, database.userSettingsDao(), hashId);
            co_await ContactExportSealer::seal(cipher, *nidHash, nationalId, mobile);
        }
        std::shared_ptr<UserProfileApi> profiles = container->read(userProfileApiProvider);
        QCoro::Task<void> rename = profiles->updateDisplayName(fullName);
        co_await std::move(rename);
        co_await storage.write(kNidCompleteKey, QStringLiteral("true"));
        co_await storage.write(AuthSession::userRoleKey, role);

        container->invalidate(accountsListProvider);
        container->invalidate(activeAccountProvider);
        container->invalidate(currentDisplayNameProvider);
        container->invalidate(chatAccessTokenProvider);
        if (self) {
            QCoro::Task<std::optional<LocalAccount>> active = activeAccountProvider.future(*container);
            co_await std::move(active);
            QCoro::Task<std::optional<SyncResult>> sync = runConnectivitySync(container);
            co_await std::move(sync);
        }
        if (!self) co_return;
        if (Router *router = Router::of(self))
            router->go(role == QStringLiteral("seller") ? QStringLiteral("/seller/home")
                                                        : QStringLiteral("/buyer/home"));
        if (self) self->setSaving(false);
        co_return;
    } catch (const NetworkError &error) {
        const std::optional<QString> server = serverErrorOf(error);
        failure = mapApiError(server.value_or(error.message()));
    } catch (const std::exception &error) {
        failure = mapApiError(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = mapApiError(QString());
    }
    if (!self) co_return;
    if (failure->contains(AuthTexts::registrationExpiredMarker)) {
        self->goToOtpAgain(true);
    } else {
        showSnackBar(self, *failure);
    }
    if (self) self->setSaving(false);
}

void ProfileSetupScreen::goBack() {
    if (m_saving) return;
    if (Router *router = Router::of(this)) router->go(codePageTarget(m_pendingPhone.value_or(QString())));
}

void ProfileSetupScreen::goToOtpAgain(bool showMessage) {
    runDetached(runGoToOtpAgain(QPointer<ProfileSetupScreen>(this), showMessage), QStringLiteral("profile to otp"));
}

QCoro::Task<void> ProfileSetupScreen::runGoToOtpAgain(QPointer<ProfileSetupScreen> self, bool showMessage) {
    const AppSecretStorage storage = kAppSecureStorage();
    co_await RegistrationSession::clearPendingToken(storage);
    if (!self) co_return;
    std::optional<QString> phone = self->m_pendingPhone;
    if (!phone) {
        phone = co_await RegistrationSession::pendingPhone(storage);
        if (!self) co_return;
    }
    if (showMessage) {
        SnackBarData snack;
        snack.message = AuthTexts::registrationExpiredSnack;
        snack.duration = std::chrono::milliseconds(4000);
        OverlayHost::of(self)->showSnackBar(snack);
    }
    if (Router *router = Router::of(self)) router->go(codePageTarget(phone.value_or(QString())));
}
