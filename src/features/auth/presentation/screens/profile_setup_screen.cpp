/*
 * Shows a form page for a national id and a birth date, and keeps it in step with the state held
 * by the form notifier. What the user enters goes to the notifier through callbacks; its changed
 * signal runs render(), which sets the fields, buttons and notices from that state and rebuilds
 * the result cards when the checks differ from those last shown. Messages and route changes arrive
 * as signals as well. The constructor has to create the widgets before it connects, starts the
 * form and renders, because render() uses them without null checks.
 */
#include "features/auth/presentation/screens/profile_setup_screen.h"

#include "core/validation/text_input_formatters.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/block_layout.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/styled_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr QRgb kSuccess = 0xFF16A34A;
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
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside
        // the widget. At a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 1 and 99 to 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // QColor built from a QRgb ignores the alpha byte and is opaque, so the opacity comes from
        // setAlphaF alone: 0.08 for the fill, 0.35 for the border.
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
    // Top alignment keeps the icon beside the first line when the text wraps; the stretch of 1 on
    // the label gives it the remaining width.
    row->addWidget(new IconView(AppIcon::named(icon), 22, QColor(color)), 0, Qt::AlignTop);
    StyledText *label = line(text, 14, color, 600);
    label->setObjectName(QStringLiteral("resultText"));
    row->addWidget(label, 1);
    return box;
}

// The portrait clipped to a circle.
class Portrait : public QWidget {
public:
    // Expects a picture that decoded: a null pixmap would scale to nothing and leave an empty
    // circle. identityCard() builds a Portrait only after loadFromData() succeeded.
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
        // Scaling by expanding fills the square on both sides, and the negative offset centres
        // what sticks out. A 100 x 200 picture becomes 56 x 112 and is drawn at y = (56 - 112) / 2
        // = -28; the clip then cuts it to the circle.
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
        // The same size as Portrait, so the card's layout does not change with the kind of face
        // shown.
        setFixedSize(56, 56);
        columnLayout(this)->addWidget(new IconView(AppIcon::named(QStringLiteral("person")), 30, QColor(kSuccess)), 0,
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
    // Two cases end in the badge: no avatar at all, and bytes that Qt cannot decode, for which
    // loadFromData() returns false.
    if (person.avatar && picture.loadFromData(*person.avatar))
        face = new Portrait(picture);
    else
        face = new PersonBadge;
    // A failed load leaves the pixmap null, so this test names the widget by the same choice that
    // created it above.
    face->setObjectName(person.avatar && !picture.isNull() ? QStringLiteral("identityPortrait")
                                                           : QStringLiteral("identityPersonIcon"));
    row->addWidget(face);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    StyledText *name = line(person.fullName(), 16, AppPalette::text, 700);
    name->setObjectName(QStringLiteral("identityName"));
    column->addWidget(name);
    // With an empty name the row would show the prefix alone.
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
    // Installed on the birth-date line edit, so it sees key presses before the edit does. Other
    // events and keys go on to the base class, which lets them through.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The modifiers are compared as a whole, so Space with Shift held does not open the
            // picker.
            if ((key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) ||
                (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
                m_open();
                // Returning true ends the event here; otherwise the line edit would also handle
                // the key and could insert the space.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

} // namespace

ProfileSetupScreen::ProfileSetupScreen(ProviderContainer *container, const QString &role, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ProfileSetupScreen"));
    // Callbacks that need the page go through this guarded pointer, which turns null when the page
    // is destroyed.
    QPointer<ProfileSetupScreen> self(this);
    m_form = pageForm(profileSetupFormProvider, container, this);
    // The page's widgets keep the form while they live.
    const std::shared_ptr<ProfileSetupFormNotifier> form = m_form;
    std::weak_ptr<ProfileSetupFormNotifier> weakForm = m_form;
    // This setter is also handed to the date picker, which may answer late. Holding the form
    // weakly means a stored copy does not keep the form alive, and a call after the form is gone
    // does nothing.
    m_setBirthDate = [weakForm](const QString &date) {
        if (const auto f = weakForm.lock()) f->setBirthDate(date);
    };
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

    QVBoxLayout *expiredLayout = nullptr;
    // columnBlock() fills expiredLayout in, so the layout is usable only after this call.
    m_expiredNotice = columnBlock(expiredLayout, 10);
    m_expiredNotice->setObjectName(QStringLiteral("sessionExpiredNotice"));
    auto *expiredBox = new TintedBox(AppPalette::error);
    columnLayout(expiredBox, 0, QMargins(14, 12, 14, 12))
        ->addWidget(line(AuthTexts::sessionExpiredNotice, 14, AppPalette::error, 600));
    expiredLayout->addWidget(expiredBox);
    m_resendCode = authButton(AuthTexts::resendVerificationCode, [form] { form->goToOtpAgain(); });
    m_resendCode->setObjectName(QStringLiteral("resendCodeButton"));
    expiredLayout->addWidget(m_resendCode);
    // Starts hidden; render() shows it once the state says that the session has expired.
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
    nid.digitDisplay = DigitDisplay::persian;
    nid.textAlign = Qt::AlignHCenter;
    nid.textDirection = Qt::LeftToRight;
    nid.suffixIcon = m_nationalIdCheck;
    nid.onChanged = [form](const QString &text) { form->setNationalId(text); };
    // Enter in the id field leads straight to the next input by opening the date picker.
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
    // Enter in the date field does the same as the check button.
    dob.onSubmitted = [form](const QString &) { form->inquire(); };
    dob.onChanged = m_setBirthDate;
    m_birthDate = new AppTextField(dob);
    m_birthDate->setObjectName(QStringLiteral("birthDateField"));
    // The filter sits on the inner line edit, which is where the key presses arrive. Its parent is
    // the field, so both are deleted together.
    m_birthDate->lineEdit()->installEventFilter(new PickerKeys(m_birthDate, [self] {
        if (self) self->pickBirthDate();
    }));
    layout->addWidget(m_birthDate);

    m_check = authButton(
        AuthTexts::identityCheck, [form] { form->inquire(); }, AppButtonVariant::outline,
        AppIcon::named(QStringLiteral("verified_user")));
    m_check->setObjectName(QStringLiteral("identityCheckButton"));
    layout->addWidget(m_check);
    layout->addWidget(line(AuthTexts::inquiryNote, 12, AppPalette::secondaryText, 400, Qt::AlignHCenter));

    // m_resultsLayout is set by this call as well; rebuildResults() later empties and refills it
    // while the surrounding m_results widget stays in place.
    m_results = columnBlock(m_resultsLayout, 10);
    layout->addWidget(m_results);

    m_save = authButton(AuthTexts::save, [form] { form->submit(); });
    m_save->setObjectName(QStringLiteral("saveProfileButton"));
    layout->addWidget(m_save);
    layout->addStretch();
    installAuthPage(this, column, bar);
    // The signals are connected before start(), so anything the form emits while starting already
    // reaches the page. The render() at the end shows the first state even if start() emits
    // nothing.
    connect(form.get(), &NotifierBase::changed, this, &ProfileSetupScreen::render);
    connect(form.get(), &ProfileSetupFormNotifier::notice, this, [this](const QString &message) {
        SnackBarData snack;
        snack.message = message;
        snack.duration = std::chrono::milliseconds(4000);
        OverlayHost::of(this)->showSnackBar(snack);
    });
    connect(form.get(), &ProfileSetupFormNotifier::navigate, this, [this](const QString &location) {
        // Router::of() can give null, and then the request to navigate is dropped.
        if (Router *router = Router::of(this)) router->go(location);
    });
    form->start(role);
    render();
}

ProfileSetupScreen::~ProfileSetupScreen() {
    // Answers still to come belong to a page that is gone.
    disconnect(m_form.get(), nullptr, this, nullptr);
    // Dispose comes after the disconnect, so a signal raised here cannot run render() on a page
    // that is being torn down. The child widgets are deleted later, in the QWidget destructor, and
    // their callbacks still hold shared pointers to the form until then.
    m_form->dispose();
}

// Does nothing while a check or a save runs, so the date cannot be changed through the picker
// under a request in progress. The tap, the keys and Enter in the id field all come through here.
void ProfileSetupScreen::pickBirthDate() {
    if (!m_form->state().checking && !m_form->state().saving) pickBirthDateInto(m_birthDate, m_setBirthDate);
}

void ProfileSetupScreen::applyPickedBirthDate(const QString &date) {
    // Uses the same setter as typing and the picker, so the form receives the date by one route
    // whatever its source.
    applyBirthDate(m_birthDate, date, m_setBirthDate);
}

// Derives what is shown from the state alone, so it can run after any change and as often as
// needed.
void ProfileSetupScreen::render() {
    const ProfileSetupFormState &s = m_form->state();
    m_expiredNotice->setVisible(s.sessionExpired);
    // Resending the code and going back both leave this page, so they are blocked until a save has
    // ended.
    m_resendCode->setEnabled(!s.saving);
    m_back->setEnabled(!s.saving);
    m_nationalId->setErrorText(s.nationalIdError);
    // Read-only during a request keeps the id on screen the same as the one being checked or
    // saved.
    m_nationalId->lineEdit()->setReadOnly(s.checking || s.saving);
    m_nationalIdCheck->setVisible(s.nationalIdAccepted());
    m_birthDate->setErrorText(s.birthDateError);
    m_check->setLabel(s.checking ? AuthTexts::identityChecking : AuthTexts::identityCheck);
    m_check->setLoading(s.checking);
    m_check->setEnabled(!s.saving && !s.checking && !s.sessionExpired);
    m_save->setLoading(s.saving);
    // Being allowed to save by the checks is not enough: an expired session or a save already
    // running also keeps the button off, which prevents a second submit by clicking.
    m_save->setEnabled(!s.saving && !s.sessionExpired && s.canSave());
    // Typing can trigger render() often, and this comparison spares deleting and recreating the
    // cards each time. m_shownChecks starts empty, which differs from any value, so the first
    // render builds them.
    if (m_shownChecks != s.checks) rebuildResults(s.checks);
}

// Builds up to two sections in a fixed order, person first and match second. Each depends on its
// own done flag, so one can appear while the other is still awaited.
void ProfileSetupScreen::rebuildResults(const IdentityChecks &checks) {
    m_shownChecks = checks;
    clearRebuiltLayout(m_resultsLayout);
    const auto sectionLabel = [](const QString &text) { return line(text, 14, AppPalette::text, 700); };
    if (checks.personDone) {
        m_resultsLayout->addWidget(sectionLabel(AuthTexts::identitySection));
        // Done without a person means the inquiry failed. Its own error text is used if there is
        // one, else the general text, and a note adds that the identity is required.
        if (!checks.person) {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("person_off"), AppPalette::error,
                                                  checks.personError.value_or(AuthTexts::identityFailed),
                                                  QStringLiteral("identityFailedCard")));
            StyledText *note = line(AuthTexts::identityRequired, 13, AppPalette::error, 400, Qt::AlignHCenter);
            note->setObjectName(QStringLiteral("identityRequiredNote"));
            m_resultsLayout->addWidget(note);
        } else {
            m_resultsLayout->addWidget(identityCard(*checks.person));
        }
    }
    if (checks.matchDone) {
        m_resultsLayout->addWidget(sectionLabel(AuthTexts::matchSection));
        // The error is tested first, so a match that could not be carried out is shown as an error
        // and not as a number that does not belong to the person.
        if (checks.matchError) {
            m_resultsLayout->addWidget(resultCard(QStringLiteral("wifi_off"), AppPalette::error, *checks.matchError,
                                                  QStringLiteral("matchErrorCard")));
        } else if (checks.matched == true) {
            m_resultsLayout->addWidget(
                resultCard(QStringLiteral("verified_user"), kSuccess,
                           checks.matchMessage.isEmpty() ? AuthTexts::matched : checks.matchMessage,
                           QStringLiteral("matchedCard")));
        } else {
            m_resultsLayout->addWidget(
                resultCard(QStringLiteral("gpp_bad"), AppPalette::error,
                           checks.matchMessage.isEmpty() ? AuthTexts::notMatched : checks.matchMessage,
                           QStringLiteral("notMatchedCard")));
            StyledText *note = line(AuthTexts::ownNumberRequired, 13, AppPalette::error, 400, Qt::AlignHCenter);
            note->setObjectName(QStringLiteral("ownNumberNote"));
            m_resultsLayout->addWidget(note);
        }
    }
    // A hidden widget takes no room in a box layout, so the page has no gap here before the first
    // result.
    m_results->setVisible(checks.anyDone());
}
