#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ContactCreditTab;
class ContactHeader;
class CounterpartyGlassCover;
class ProviderContainer;
class QMenu;
class SoftUnderlineTabs;

// The seller's page of one customer ("/seller/contacts/<hash>", the hash being the
// customer's hash id or user hash): a navy cover with the customer's identity, credit and
// net balance over four tabs (transactions, installments, credit, chat). Its menu asks
// the server to delete the relation; the credit tab runs the paid credit query through it.
// A hash that matches no customer shows "مشتری یافت نشد".
class ContactDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum Tab { transactionsTab = 0, installmentsTab = 1, creditTab = 2, chatTab = 3 };
    // The chat room of a customer, or none when none could be had.
    using ChatRoomResolver = std::function<QCoro::Task<std::optional<qint64>>(domain::Contact)>;

    // Follows `container`, or the application's registry when none is given.
    explicit ContactDetailScreen(const QString &hash, ProviderContainer *container = nullptr,
                                 QWidget *parent = nullptr);

    const QString &hash() const { return m_hash; }
    // The customer shown, or none (loading, not found, error).
    std::optional<domain::Contact> contact() const { return m_contact; }
    bool isNotFound() const { return m_state == State::notFound; }
    int currentTab() const { return m_tabIndex; }
    void selectTab(int index);
    // The tab page shown now.
    QWidget *currentTabPage() const { return m_tabPage; }
    ContactHeader *header() const;

    bool isCreditBusy() const { return m_creditBusy; }
    bool isChatBusy() const { return m_chatBusy; }

    // Opens the menu of the cover's menu button.
    QMenu *openMenu();
    // The page's actions on the customer shown.
    void openNewTransaction();
    QCoro::Task<void> queryContactCredit();
    QCoro::Task<void> openChat();
    QCoro::Task<void> requestDeleteUser();
    // How the chat room of a customer is found (the secure chat gives it).
    void setChatRoomResolver(ChatRoomResolver resolver) { m_resolveRoom = std::move(resolver); }

private:
    enum class State { none, loading, error, notFound, body };

    static QCoro::Task<void> creditFlow(QPointer<ContactDetailScreen> self, domain::Contact contact);
    static QCoro::Task<void> chatFlow(QPointer<ContactDetailScreen> self, domain::Contact contact);
    static QCoro::Task<void> deleteFlow(QPointer<ContactDetailScreen> self, domain::Contact contact);

    void follow(const AsyncValue<std::optional<domain::Contact>> &value);
    void showPage(QWidget *page, State state);
    QWidget *notFoundPage();
    QWidget *buildBody(const domain::Contact &contact);
    QWidget *buildTab(int index);
    void setCreditBusy(bool busy);
    void setChatBusy(bool busy);
    void showSnack(const QString &message);

    ProviderContainer *m_container;
    QString m_hash;
    State m_state = State::none;
    std::optional<domain::Contact> m_contact;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_headerHost;
    QPointer<SoftUnderlineTabs> m_tabs;
    QPointer<QWidget> m_tabSlot;
    QPointer<QWidget> m_tabPage;
    int m_tabIndex = 0;
    bool m_creditBusy = false;
    bool m_chatBusy = false;
    ChatRoomResolver m_resolveRoom;
};
