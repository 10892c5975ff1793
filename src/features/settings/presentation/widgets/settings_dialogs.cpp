/*
 * Builds the modal dialogs for setting and removing a PIN, asking for a display name and showing
 * the about text. The PIN dialogs hand what was typed to a notifier and redraw from its state on
 * each change; once that state is done, they close their route with true. The name and about
 * dialogs are coroutines that open a dialog and stay suspended until it closes. Buttons and state
 * changes end a dialog through closeWith, whose value becomes the route's result. Widgets needed
 * after a suspension are held by a QPointer.
 */
#include "features/settings/presentation/widgets/settings_dialogs.h"

#include "core/async/detached.h"
#include "core/settings/runtime_settings.h"
#include "core/utils/url_launcher.h"
#include "core/validation/text_input_formatters.h"
#include "features/settings/presentation/providers/pin_forms.h"
#include "features/settings/presentation/settings_texts.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QUrl>

namespace {

constexpr QRgb kDialogDanger = 0xFFE74C3C;

StyledText *errorLine() {
    auto *error = new StyledText(QString(), kitTextStyle(12, 400, QColor::fromRgba(kDialogDanger)));
    error->setObjectName(QStringLiteral("pinError"));
    // A Persian sentence, whatever the direction of the box it stands in.
    error->setTextDirection(Qt::RightToLeft);
    error->setMaxLines(0);
    error->hide();
    return error;
}

// An empty error both clears and hides the line, so the next state without an error removes the
// sentence of the last attempt and the space it took.
void showError(StyledText *line, const QString &error) {
    line->setText(error);
    line->setVisible(!error.isEmpty());
}

} // namespace

namespace settings_dialogs {

// Finds the route from a widget inside it, so the dialogs need not keep a pointer to their route.
// When no route is found, nothing happens.
void closeWith(QWidget *inside, const QVariant &result) {
    if (GlassModalRoute *route = GlassModalRoute::of(inside)) route->close(result);
}

// The tap handler starts empty because callers set it with setOnTap once the widgets it needs
// exist. Giving a colour also switches the tone from navy to danger, so a colour here is never
// mere decoration.
GlassFilledButton *filledAction(const QString &label, const QString &name, std::optional<QColor> color) {
    auto *button = new GlassFilledButton({.onTap = {},
                                          .label = label,
                                          .tooltip = std::nullopt,
                                          .icon = std::nullopt,
                                          .loading = false,
                                          .expand = false,
                                          .height = 44,
                                          .tone = color ? GlassButtonTone::danger : GlassButtonTone::navy,
                                          .color = color});
    button->setObjectName(name);
    return button;
}

TextActionButton *textAction(const QString &label, const QString &name) {
    auto *button = new TextActionButton(label, std::nullopt, 44);
    button->setObjectName(name);
    return button;
}

} // namespace settings_dialogs

using namespace settings_dialogs;

// Makes one masked editor with an eye button, for the current, new and repeated PIN alike. The
// field takes the given object name and the button the same name with a suffix: pinNew and
// pinNewEye.
AppTextField *pinEntryField(const QString &label, const QString &showTip, const QString &hideTip, const QString &name) {
    AppTextField::Options o;
    o.labelText = label;
    o.keyboardType = Qt::ImhDigitsOnly;
    o.inputFormatters = {std::make_shared<PersianDigitInputFormatter>(6)};
    o.digitDisplay = DigitDisplay::persian;
    o.textAlign = Qt::AlignLeft;
    o.textDirection = Qt::LeftToRight;
    auto *eye = new CompactIconButton(AppIcon::named(QStringLiteral("visibility")), showTip, 20,
                                      QColor::fromRgba(AppPalette::secondaryText));
    eye->setObjectName(name + QStringLiteral("Eye"));
    o.suffixIcon = eye;
    auto *field = new AppTextField(o);
    field->setObjectName(name);
    QLineEdit *edit = field->lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    // A style sheet gives the editor its own background unless told otherwise, which would
    // cover the field's resting label drawn behind it.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; "
                                       "border: none; }"));
    edit->setAccessibleName(label);
    QObject::connect(eye, &QAbstractButton::clicked, field, [edit, eye, showTip, hideTip] {
        // Holds the state before the press. On the first press the mode is Password, so hidden is
        // true: the digits appear, the icon turns to visibility_off, and the tip and accessible
        // name become hideTip. The second press reverses all of it.
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(AppIcon::named(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        eye->setToolTip(hidden ? hideTip : showTip);
        eye->setAccessibleName(hidden ? hideTip : showTip);
    });
    return field;
}

// asksCurrentPin steers both the notifier and the layout: with it the form has three fields,
// without it two, and m_current is not created. The notifier is a child of the dialog and is
// destroyed with it.
PinSetupDialog::PinSetupDialog(std::shared_ptr<AppLockService> lock, bool asksCurrentPin, QWidget *parent)
    : QWidget(parent), m_state(new PinSetupNotifier(std::move(lock), asksCurrentPin, this)) {
    setObjectName(QStringLiteral("pinSetupDialog"));
    // Laid out as every form: labels and the error sentence from the right; only the
    // editors keep their digits left to right.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (asksCurrentPin) {
        m_current = pinEntryField(SettingsTexts::currentPin, SettingsTexts::showPin, SettingsTexts::hidePin,
                                  QStringLiteral("pinCurrent"));
        column->addWidget(m_current);
    }
    m_pin = pinEntryField(SettingsTexts::newPin, SettingsTexts::showNewPin, SettingsTexts::hideNewPin,
                          QStringLiteral("pinNew"));
    m_repeat = pinEntryField(SettingsTexts::repeatPin, SettingsTexts::showRepeat, SettingsTexts::hideRepeat,
                             QStringLiteral("pinRepeat"));
    column->addWidget(m_pin);
    column->addWidget(m_repeat);
    m_error = errorLine();
    column->addWidget(m_error);

    auto *cancel = textAction(SettingsTexts::cancel, QStringLiteral("pinCancel"));
    auto *save = filledAction(SettingsTexts::save, QStringLiteral("pinSave"));
    // Cancelling closes with an empty QVariant, which an opener can tell from the true that render
    // sends.
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeWith(this, QVariant()); });
    // The local button hides the method of the same name, hence the explicit this.
    save->setOnTap([this] { this->save(); });
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(SettingsTexts::setPin), content, {cancel, save});
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(dialog);
    // Connected after the widgets are built, because render writes to m_error.
    connect(m_state, &NotifierBase::changed, this, [this] { render(); });
}

// isHidden looks at the line's own flag. isVisible would also be false while the dialog is not on
// screen, and an error already set would read as none.
QString PinSetupDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

// Without a field for the current PIN, an empty string is passed in its place. The task runs
// detached and its outcome is not read here: it comes back to render through the notifier's
// changed signal.
void PinSetupDialog::save() {
    runDetached(m_state->save(m_current ? m_current->text() : QString(), m_pin->text(), m_repeat->text()),
                QStringLiteral("pin setup"));
}

void PinSetupDialog::render() {
    const PinFormState &s = m_state->state();
    showError(m_error, s.error);
    if (s.done) closeWith(this, true);
}

PinRemoveDialog::PinRemoveDialog(std::shared_ptr<AppLockService> lock, QWidget *parent)
    : QWidget(parent), m_state(new PinRemoveNotifier(std::move(lock), this)) {
    setObjectName(QStringLiteral("pinRemoveDialog"));
    // The field's own label names it: no caption above it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_pin = pinEntryField(SettingsTexts::currentPin, SettingsTexts::showPin, SettingsTexts::hidePin,
                          QStringLiteral("pinCurrent"));
    connect(m_pin->lineEdit(), &QLineEdit::returnPressed, this, [this] { remove(); });
    column->addWidget(m_pin);
    m_error = errorLine();
    column->addWidget(m_error);

    m_cancel = textAction(SettingsTexts::cancel, QStringLiteral("pinCancel"));
    m_confirm = filledAction(SettingsTexts::removePin, QStringLiteral("pinRemove"), QColor::fromRgba(kDialogDanger));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeWith(this, false); });
    m_confirm->setOnTap([this] { remove(); });
    auto *dialog =
        new GlassAlertDialog(GlassAlertDialog::titleText(SettingsTexts::removePin), content, {m_cancel, m_confirm});
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(dialog);
    connect(m_state, &NotifierBase::changed, this, [this] { render(); });
}

QString PinRemoveDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void PinRemoveDialog::remove() { runDetached(m_state->remove(m_pin->text()), QStringLiteral("pin removal")); }

// While busy, the field and both buttons are disabled, so they cannot start a second removal and
// Cancel cannot close the dialog midway. A state with an error and busy false shows the sentence
// and enables them for another try. done is looked at last and closes with true.
void PinRemoveDialog::render() {
    const PinFormState &s = m_state->state();
    showError(m_error, s.error);
    m_pin->setEnabled(!s.busy);
    m_cancel->setEnabled(!s.busy);
    m_confirm->setEnabled(!s.busy);
    m_confirm->setLoading(s.busy);
    if (s.done) closeWith(this, true);
}

// Gives nullopt when the dialog is cancelled or closes without a result, otherwise the text just
// as the field returns it. Saving an empty field therefore gives an optional that holds an empty
// string, which the caller has to tell from a cancel.
QCoro::Task<std::optional<QString>> askDisplayName(QWidget *context, QString initial) {
    AppTextField::Options o;
    o.hintText = SettingsTexts::nameHint;
    o.text = initial;
    // The limit is stated twice, here and in the formatter; change both together.
    o.maxLength = 128;
    o.inputFormatters = {std::make_shared<RuneLengthFormatter>(128)};
    o.textAlign = AppTextField::kRightToLeftTextAlign;
    o.textDirection = Qt::RightToLeft;
    auto *field = new AppTextField(o);
    field->setObjectName(QStringLiteral("displayNameField"));
    field->lineEdit()->setAccessibleName(SettingsTexts::displayName);
    field->lineEdit()->setAccessibleDescription(SettingsTexts::nameHint);
    auto *cancel = textAction(SettingsTexts::cancel, QStringLiteral("nameCancel"));
    auto *save = filledAction(SettingsTexts::save, QStringLiteral("nameSave"));
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(SettingsTexts::displayName), field, {cancel, save});
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeWith(dialog, false); });
    save->setOnTap([dialog] { closeWith(dialog, true); });
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, [dialog] { closeWith(dialog, true); });
    QPointer<AppTextField> text(field);
    GlassModalRoute *route = OverlayHost::of(context)->openDialog(dialog);
    field->lineEdit()->setFocus();
    QPointer<GlassModalRoute> guard(route);
    // The field is read before the dialog's views go away with it.
    QString typed;
    // typed is captured by reference, which works because it lives in the coroutine's frame, kept
    // while the function is suspended below. The connection has to be made before the await, or
    // the close would pass unseen.
    QObject::connect(route, &GlassModalRoute::finished, dialog, [text, &typed](const QVariant &, bool) {
        if (text) typed = text->text();
    });
    const std::optional<bool> saved = co_await glass_overlay_detail::awaitRouteAs<bool>(guard);
    // An empty optional and the false from Cancel both count as no answer. The empty case is
    // tested first, since dereferencing it would be undefined behaviour.
    if (!saved || !*saved) co_return std::nullopt;
    co_return typed;
}

// Opens the support site and tells the user only when that fails. An exception from the launcher
// counts as a failed open, so it ends in the same message instead of leaving the task.
QCoro::Task<void> openTessaroWebsite(QPointer<QWidget> context) {
    bool opened = false;
    try {
        opened = co_await UrlLauncher::instance().open(QUrl(runtime_settings::supportSiteUrl()));
    } catch (...) {
        opened = false;
    }
    // The page may have been destroyed during the await, so the guarded pointer is tested before
    // the snack bar uses it.
    if (opened || !context) co_return;
    showSnackBar(context, SettingsTexts::siteFailed);
}

QCoro::Task<void> showAboutDialog(QWidget *context) {
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(new AppLogo(32));
    titleRow->addWidget(GlassAlertDialog::titleText(SettingsTexts::about), 1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aboutContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(GlassAlertDialog::contentText(SettingsTexts::aboutTagline));
    const QColor secondary = TessaroThemeColors::light().textSecondary;
    column->addWidget(new StyledText(SettingsTexts::aboutVersion, kitTextStyle(12, 400, secondary)));
    column->addWidget(new GlassInfoBanner(SettingsTexts::aboutTrust, AppIcon::named(QStringLiteral("verified_user")),
                                          QColor::fromRgba(AppPalette::primary)));
    auto *site = new QWidget;
    // The row is fixed left to right and holds icon, domain, then label: read from the right, the
    // label comes first and the domain follows. The closing stretch keeps them together at the
    // left edge.
    site->setLayoutDirection(Qt::LeftToRight);
    auto *siteRow = new QHBoxLayout(site);
    siteRow->setContentsMargins(0, 0, 0, 0);
    siteRow->setSpacing(6);
    siteRow->addWidget(new IconView(AppIcon::named(QStringLiteral("language")), 18, secondary));
    const TextStyle domainStyle = kitTextStyle(13, 500, QColor::fromRgba(AppPalette::primary));
    siteRow->addWidget(new StyledText(runtime_settings::kSupportSiteDomain, domainStyle));
    auto *siteLabel = new StyledText(SettingsTexts::aboutSite, kitTextStyle(13, 400, kitMainTextColor()));
    siteLabel->setLayoutDirection(Qt::RightToLeft);
    siteRow->addWidget(siteLabel);
    siteRow->addStretch(1);
    column->addWidget(site);
    column->addWidget(new StyledText(SettingsTexts::aboutRights, kitTextStyle(11, 400, secondary)));

    auto *close = textAction(SettingsTexts::close, QStringLiteral("aboutClose"));
    auto *licence = new GlassFilledButton({.onTap = {},
                                           .label = SettingsTexts::viewLicence,
                                           .tooltip = std::nullopt,
                                           .icon = AppIcon::named(QStringLiteral("open_in_new")),
                                           .loading = false,
                                           .expand = false,
                                           .height = 44,
                                           .tone = GlassButtonTone::navy,
                                           .color = std::nullopt});
    licence->setObjectName(QStringLiteral("aboutLicence"));
    auto *dialog = new GlassAlertDialog(title, content, {close, licence});
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { closeWith(dialog, QVariant()); });
    // The message for a failed open belongs to the page, not to the dialog, which may be closed by
    // then. The tap itself leaves the dialog open.
    QPointer<QWidget> page(context);
    licence->setOnTap([page] { runDetached(openTessaroWebsite(page), QStringLiteral("web site")); });
    GlassDialogOptions options;
    options.maxWidth = 340;
    // The result is dropped; awaiting it keeps this task unfinished until the dialog closes.
    co_await showGlassDialog<QVariant>(context, dialog, options);
}
