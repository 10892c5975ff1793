#pragma once

#include "core/domain/ledger_models.h"
#include "core/exceptions/insufficient_balance.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

class HttpClient;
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
    // red snack bar); the server may charge for the report, so a press while a download runs
    // does nothing and the button waits until it ends. Opens the customer's advanced inquiry.
    void downloadCreditReport(const QString &hash);
    bool isDownloadingReport() const;
    static void openAdvancedInquiry(QWidget *context, const domain::Contact &contact);

private:
    void rebuild();
    QWidget *body(const domain::Contact &contact);
    QWidget *empty(const domain::Contact &contact, const QString &message);
    QWidget *queryButton(const domain::Contact &contact);
    void setReportBusy(bool busy);
    static QCoro::Task<void> downloadReportFlow(QPointer<ContactCreditTab> self, std::shared_ptr<HttpClient> dio,
                                                QString hash);

    ProviderContainer *m_container;
    QString m_hash;
    std::function<void()> m_onQuery;
    bool m_querying;
    QWidget *m_view = nullptr;
    QPointer<QWidget> m_pdfButton;
};
