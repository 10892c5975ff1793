#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"

#include <QWidget>

#include <exception>

class ProviderContainer;
class StyledText;

// A customer's net ledger balance for the navy header: the net figure (debit minus credit,
// red while the customer owes, green while the seller does) with the debit and credit
// rows when either is above 0. A summary of unknown figures (a failed read) shows "—"
// and the failure's text instead of any amount.
class HeaderLedgerSummary : public QWidget {
    Q_OBJECT
public:
    HeaderLedgerSummary(double totalDebit, double totalCredit, QWidget *parent = nullptr);
    // The summary of totals that could not be read.
    static HeaderLedgerSummary *unknown(const QString &hint, QWidget *parent = nullptr);

    StyledText *netText() const { return m_net; }
    // The breakdown rows, or none.
    QWidget *debitRow() const { return m_debitRow; }
    QWidget *creditRow() const { return m_creditRow; }
    // Red while the customer owes, green while the seller does, dimmed white at zero.
    static QColor netColor(double net);

private:
    HeaderLedgerSummary(QWidget *parent);
    QWidget *breakdownRow(const QString &label, const QString &value, const QString &name);

    StyledText *m_net = nullptr;
    QWidget *m_debitRow = nullptr;
    QWidget *m_creditRow = nullptr;
};

// The header in a customer page's navy cover: the customer's initial (with the credit
// grade on it), name and credit line at the top right; the net balance of the customer's
// outstanding ledger amounts at the left foot, read again after every sync.
class ContactHeader : public QWidget {
    Q_OBJECT
public:
    ContactHeader(ProviderContainer *container, const domain::Contact &contact, QWidget *parent = nullptr);

    // "اطلاعات اعتباری موجود نیست" without a grade, else the effective grade and score: "A2 (785)".
    static QString contactCreditLabel(const domain::Contact &contact);

    StyledText *nameText() const { return m_name; }
    StyledText *creditLine() const { return m_creditLine; }
    // The summary shown now (none while the first read runs).
    HeaderLedgerSummary *summary() const;

private:
    void showTotals(const AsyncValue<LedgerTotals> &value);

    QWidget *m_summarySlot = nullptr;
    StyledText *m_name = nullptr;
    StyledText *m_creditLine = nullptr;
};
