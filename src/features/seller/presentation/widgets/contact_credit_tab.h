#pragma once

#include "core/domain/ledger_models.h"
#include "core/exceptions/insufficient_balance.h"

#include <QWidget>

#include <exception>
#include <functional>

class ProviderContainer;

// The credit tab of a customer's page: the score gauge with the grade's label, the last
// update and three actions (the paid query, the credit report, the advanced inquiry) when
// the customer has a grade; otherwise an empty state with the query button. The query
// itself belongs to the page: the tab calls `onQuery` and shows `querying`.
class ContactCreditTab : public QWidget {
    Q_OBJECT
public:
    ContactCreditTab(ProviderContainer *container, const QString &hash, std::function<void()> onQuery, bool querying,
                     QWidget *parent = nullptr);

    void setQuerying(bool querying);
    bool isQuerying() const { return m_querying; }

    // Downloads the customer's credit report and offers it for saving (a failure shows as a
    // red snack bar in the window of `context`); opens the customer's advanced inquiry.
    static void downloadCreditReport(QWidget *context, ProviderContainer *container, const QString &hash);
    static void openAdvancedInquiry(QWidget *context, const domain::Contact &contact);

private:
    void rebuild();
    QWidget *body(const domain::Contact &contact);
    QWidget *empty(const domain::Contact &contact, const QString &message);
    QWidget *queryButton(const domain::Contact &contact);

    ProviderContainer *m_container;
    QString m_hash;
    std::function<void()> m_onQuery;
    bool m_querying;
    QWidget *m_view = nullptr;
};
