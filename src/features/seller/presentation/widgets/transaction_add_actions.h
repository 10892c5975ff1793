#pragma once

#include "core/domain/ledger_models.h"

#include <QWidget>

class ListRow;

// The button that adds transactions for one customer: "افزودن تراکنش" opens a dialog of
// three ways in (the full form with the customer chosen, the bulk import, the guide to the
// import format); each closes the dialog before it acts.
class TransactionAddActionsBar : public QWidget {
    Q_OBJECT
public:
    explicit TransactionAddActionsBar(const domain::Contact &customer, QWidget *parent = nullptr);

    // Opens the dialog and returns at once.
    void showAddTypeSheet();
    const domain::Contact &customer() const { return m_customer; }

private:
    domain::Contact m_customer;
};
