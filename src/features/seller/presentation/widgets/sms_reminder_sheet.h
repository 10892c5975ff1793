#pragma once

#include "core/domain/ledger_models.h"
#include "core/utils/jalali_date.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>

class AppButton;
class QLabel;

// The sheet that asks the server to text the customer a reminder of what he owes on one
// transaction: the amount, a due date the seller may change, and the send button. The
// server charges the seller's wallet, so a sent reminder marks the wallet balance stale.
class SmsReminderSheet : public QWidget {
    Q_OBJECT
public:
    // Posts the reminder: buyer hash, due date, amount in Toman.
    using Sender = std::function<QCoro::Task<void>(QString buyerHash, QDateTime dueDate, double amount)>;

    static const QString title;
    static const QString amountLabel;
    static const QString dueLabel;
    static const QString noAmount;
    static const QString sent;

    SmsReminderSheet(Transaction transaction, double amount, QDateTime dueDate, Sender sender,
                     QWidget *parent = nullptr);

    double amount() const { return m_amount; }
    JalaliDate dueDate() const { return m_dueDate; }
    void setDueDate(const JalaliDate &date);
    bool isSending() const { return m_sending; }
    QString amountText() const;

    // Opens the date picker at the chosen date; a picked date replaces it.
    QCoro::Task<void> pickDate();
    // Sends the reminder; closes the sheet when the server took it.
    QCoro::Task<void> send();

private:
    Transaction m_transaction;
    double m_amount;
    JalaliDate m_dueDate;
    Sender m_sender;
    bool m_sending = false;
    QLabel *m_dateText = nullptr;
    AppButton *m_button = nullptr;
};
