#pragma once

#include "core/account/local_account.h"
#include "core/providers/async_value.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class GlassCard;
class ProviderContainer;
class QVBoxLayout;
class Router;

// The compact chip at the start of the home header: the active account's role icon, "سلام،"
// with the user's name and a line naming the panel. Tapping it opens the account sheet.
// It shows a small ring while the active account loads and nothing without one.
class AccountSwitcherWidget : public QWidget {
    Q_OBJECT
public:
    // Reads `container`, or the application's registry when none is given.
    explicit AccountSwitcherWidget(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    enum class State { loading, hidden, shown };
    State state() const { return m_state; }
    // The two lines as shown (the first is empty while the grey bar stands in for it).
    QString greetingText() const;
    QString panelText() const;
    bool showsGreetingPlaceholder() const;
    // The tappable card while shown.
    GlassCard *card() const;
    // Opens the sheet, as a tap does.
    void openSheet();

private:
    void rebuild();

    QPointer<ProviderContainer> m_container;
    AsyncValue<std::optional<LocalAccount>> m_account = AsyncValue<std::optional<LocalAccount>>::loading();
    AsyncValue<QString> m_displayName = AsyncValue<QString>::loading();
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    State m_state = State::loading;
};

// The sheet of local accounts: each with its last sign-in, the active one marked; a tap
// switches to it. Below them, unless a seller and a buyer account are both kept, the
// button that starts the sign-up of an account of the other role.
class AccountSwitcherSheet : public QWidget {
    Q_OBJECT
public:
    // `context` is the view that opened the sheet (the chip): the router is taken from it.
    AccountSwitcherSheet(ProviderContainer *container, QWidget *context, QWidget *parent = nullptr);

    // The account rows now listed, in the store's order.
    QList<QWidget *> rows() const;
    // The add button, when shown.
    QWidget *addButton() const { return m_addButton; }
    // Switches to `account` as a tap on its row does.
    void choose(const LocalAccount &account);
    // Starts the second account as the add button does.
    void addSecondAccount();

private:
    void showAccounts(const AsyncValue<QList<LocalAccount>> &accounts);
    void close();

    QPointer<ProviderContainer> m_container;
    QPointer<QWidget> m_context;
    QPointer<Router> m_router;
    QVBoxLayout *m_list;
    QPointer<QWidget> m_addButton;
};

// Opens the account sheet over the window of `context` and completes when it has closed;
// then the account list and the active account are loaded again.
QCoro::Task<void> showAccountSwitcherBottomSheet(QWidget *context, ProviderContainer *container);
