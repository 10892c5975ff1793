#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class AppLockService;
class AppTextField;
class GlassFilledButton;
class PinRemoveNotifier;
class PinSetupNotifier;
class StyledText;
class TextActionButton;

// The PIN setup dialog's body: with a PIN set, the current one first; then the new PIN and
// its repeat, each hidden until its eye button shows it. "ذخیره" saves through
// PinSetupNotifier and closes the dialog with true when done; "انصراف" closes it with none.
class PinSetupDialog : public QWidget {
    Q_OBJECT
public:
    PinSetupDialog(std::shared_ptr<AppLockService> lock, bool asksCurrentPin, QWidget *parent = nullptr);
    AppTextField *currentField() const { return m_current; }
    AppTextField *pinField() const { return m_pin; }
    AppTextField *repeatField() const { return m_repeat; }
    QString errorText() const;
    void save();

private:
    void render();
    PinSetupNotifier *m_state;
    AppTextField *m_current = nullptr;
    AppTextField *m_pin;
    AppTextField *m_repeat;
    StyledText *m_error;
};

// The PIN removal dialog's body: the current PIN; "حذف کد PIN" checks it and closes the
// dialog with true once the PIN is removed.
class PinRemoveDialog : public QWidget {
    Q_OBJECT
public:
    explicit PinRemoveDialog(std::shared_ptr<AppLockService> lock, QWidget *parent = nullptr);
    AppTextField *pinField() const { return m_pin; }
    QString errorText() const;
    void remove();

private:
    void render();
    PinRemoveNotifier *m_state;
    AppTextField *m_pin;
    StyledText *m_error;
    TextActionButton *m_cancel;
    GlassFilledButton *m_confirm;
};

namespace settings_dialogs {
// The settings dialogs' actions: the filled confirm button (navy, or `color` for a
// dangerous one) and the text button, each 44 high and named `name`.
GlassFilledButton *filledAction(const QString &label, const QString &name, std::optional<QColor> color = {});
TextActionButton *textAction(const QString &label, const QString &name);
// Closes the dialog route that holds `inside` with `result`.
void closeWith(QWidget *inside, const QVariant &result);
} // namespace settings_dialogs

// A PIN entry field: digits of any script become ASCII, at most six, hidden behind "•"
// until its eye button (with the two tooltips) shows them, left to right.
AppTextField *pinEntryField(const QString &label, const QString &showTip, const QString &hideTip, const QString &name);

// Shows the display-name dialog with `initial`; the text when "ذخیره" closed it.
QCoro::Task<std::optional<QString>> askDisplayName(QWidget *context, QString initial);
// Shows the about dialog; completes when it closes.
QCoro::Task<void> showAboutDialog(QWidget *context);
// Opens the service's web site; a snack bar on `context` when it could not be opened.
QCoro::Task<void> openTessaroWebsite(QPointer<QWidget> context);
