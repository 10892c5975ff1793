#pragma once

#include "core/domain/ledger_models.h"
#include "shared/widgets/tap_button.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class ProviderContainer;
class QMenu;
class StyledText;

// The order menu of a customer's ledger tabs: "جدیدترین اول" or "قدیمیترین اول".
class LedgerSortButton : public TapButton {
    Q_OBJECT
public:
    LedgerSortButton(bool newestFirst, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    // Opens the menu below the button; choosing an entry reports its order.
    QMenu *openMenu();
    QMenu *menu() const { return m_menu; }
    // Shows the order now in force.
    void setNewestFirst(bool newestFirst);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_newestFirst;
    std::function<void(bool)> m_onChanged;
    QPointer<QMenu> m_menu;
    StyledText *m_label;
};

// The row above a customer's ledger list: a leading view (the add or new-transaction
// button), a flexible space and the order menu; 12 below.
class LedgerToolbar : public QWidget {
    Q_OBJECT
public:
    LedgerToolbar(QWidget *leading, bool newestFirst, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    LedgerSortButton *sortButton() const { return m_sort; }
    QWidget *leading() const { return m_leading; }

private:
    QWidget *m_leading;
    LedgerSortButton *m_sort;
};

// A ledger list under a table header row, shown when it has 700 or more to itself.
class LedgerRecordTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableWidth = 700;
    LedgerRecordTable(const QStringList &headers, QWidget *child, QWidget *parent = nullptr);
    bool showsHeader() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList m_headers;
    QWidget *m_header;
};

// A transaction status as a small label in its colour: pending and a deletion waiting
// read "در انتظار" in amber, queued "در صف", synced "همگام‌شده" in blue, confirmed
// "تأیید شده" in green, disputed "مغایرت" in red.
class TransactionStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit TransactionStatusBadge(TransactionStatus status, QWidget *parent = nullptr);
    static QString text(TransactionStatus status);
    static QColor color(TransactionStatus status);
};

// A customer's ledger tab: a toolbar (a leading button and the order menu) over the list
// state, 24 from the sides. A new order lays the list out again at once; the order is not
// kept when the tab leaves the screen.
class ContactLedgerTab : public QWidget {
    Q_OBJECT
public:
    bool newestFirst() const { return m_newestFirst; }
    void setNewestFirst(bool newestFirst);
    LedgerToolbar *toolbar() const { return m_toolbar; }

protected:
    ContactLedgerTab(ProviderContainer *container, const QString &counterpartyHash, QWidget *leading,
                     QWidget *parent = nullptr);
    // Shows the list's present state in the area below the toolbar.
    virtual void showValue() = 0;

    ProviderContainer *m_container;
    QString m_hash;
    bool m_newestFirst = true;
    LedgerToolbar *m_toolbar = nullptr;
    QWidget *m_area = nullptr;
};

// The first tab of a customer's page: the customer's ledger transactions, ten a page,
// newest first until the toolbar says otherwise, under the add-transaction button once the
// customer is known. A tap opens the transaction; each row offers its receipt.
class ContactTransactionsTab : public ContactLedgerTab {
    Q_OBJECT
public:
    ContactTransactionsTab(ProviderContainer *container, const QString &counterpartyHash, QWidget *parent = nullptr);

    // The list in the order chosen.
    static QList<Transaction> sorted(QList<Transaction> list, bool newestFirst);
    // The transactions shown now, in order (empty before the first list).
    QList<Transaction> shownTransactions() const { return m_shown; }

protected:
    void showValue() override;

private:
    void placeLeading(const std::optional<domain::Contact> &contact);

    QWidget *m_leadingSlot;
    QList<Transaction> m_shown;
};

// The second tab: every installment of the customer's transactions, ten a page, by
// transaction newest first and within one by number, under a new-transaction button.
class ContactInstallmentsTab : public ContactLedgerTab {
    Q_OBJECT
public:
    ContactInstallmentsTab(ProviderContainer *container, const QString &counterpartyHash,
                           std::function<void()> onNewTransaction, QWidget *parent = nullptr);

    static QList<InstallmentWithTransaction> sorted(QList<InstallmentWithTransaction> list, bool newestFirst);
    QList<InstallmentWithTransaction> shownRows() const { return m_shown; }

protected:
    void showValue() override;

private:
    QList<InstallmentWithTransaction> m_shown;
};
