#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"
#include "features/credit/data/advanced_credit_inquiry_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ProviderContainer;

// The advanced inquiry client over the shared HTTP client; rebuilt when that client changes.
extern Provider<std::shared_ptr<AdvancedCreditInquiryApi>> advancedCreditInquiryApiProvider;

// The text inputs of the inquiry page. Kinds that share an input (the two IBAN matches, the
// three card kinds) edit the same text.
enum class InquiryInput { nationalId, chequeId, trackingCode, birthDate, iban, domain, taxCode, cardNumber };

// What the page says once the results' document was offered: where it was saved, or that
// it failed.
struct InquiryPdfNotice {
    QString message;
    bool failed = false;

    bool operator==(const InquiryPdfNotice &) const = default;
};

struct AdvancedInquiryFormState {
    static constexpr int kFallbackPrice = 5000; // Toman, for a kind the price map does not name

    QList<AdvancedInquiryType> chosen; // in the order ticked
    QMap<InquiryInput, QString> inputs;
    bool isCompany = false;
    bool running = false;
    bool loadingStoredId = true;
    std::optional<AdvancedInquiryResponse> response; // the last run's answer
    QString responseNationalId;                      // the national id that run asked about (ASCII digits)
    std::optional<QString> error;                    // the last run's failure text
    // The requests of every run whose answer was lost: the server may have run and charged
    // each of them, so none is sent again from this page (another choice or input may be).
    QList<QList<AdvancedInquiryItem>> lostRuns;
    // The loaded prices in Toman; none while they load or when they failed.
    std::optional<QMap<AdvancedInquiryType, int>> prices;

    bool operator==(const AdvancedInquiryFormState &) const = default;

    bool isChosen(AdvancedInquiryType type) const { return chosen.contains(type); }
    QString input(InquiryInput field) const { return inputs.value(field); }
    int priceOf(AdvancedInquiryType type) const;
    // The sum of the chosen kinds' prices.
    int estimatedCost() const;
    // A chosen kind asks about a person by national id.
    bool needsNationalId() const;
    // Ten digits, or no chosen kind needs them.
    bool nationalIdIsValid() const;
    // Something is chosen, the stored id is not loading, the id is valid, each chosen kind has
    // its inputs, no run is out, and the request is none of those whose answer was lost.
    bool canRun() const;
    // The request's items, one per chosen kind in the order ticked.
    QList<AdvancedInquiryItem> items() const;
};

// The workflow of the advanced inquiry page: the kinds ticked, their inputs, the prices, one
// paid run per press and its results or failure text. A holder that goes away while its
// run or its stored-id reveal is out applies nothing.
class AdvancedInquiryForm : public Notifier<AdvancedInquiryFormState> {
    Q_OBJECT
public:
    AdvancedInquiryForm(ProviderContainer *container, QString contactNidHash, QString contactName, bool manual,
                        QObject *parent = nullptr);

    const QString &contactNidHash() const { return m_hash; }
    const QString &contactName() const { return m_name; }
    bool isManual() const { return m_manual; }

    // Starts following the price map and, for a customer, reveals the customer's stored national id.
    void start();
    void setChosen(AdvancedInquiryType type, bool chosen);
    void setInput(InquiryInput field, const QString &text);
    void setCompany(bool isCompany);
    void setPrices(std::optional<QMap<AdvancedInquiryType, int>> prices);

    // Sends the chosen inquiries once; nothing when canRun does not hold. Unless the wallet
    // refused it (402), the wallet caches are dropped so the balance is read again, the
    // server charging for what it ran whether or not its answer arrived.
    QCoro::Task<void> run();
    // Builds the kept results' document and offers it for saving: where it was saved, or the
    // failure; none when the dialog was cancelled or there is nothing to save.
    QCoro::Task<std::optional<InquiryPdfNotice>> downloadPdf();

    // The failure text of a run.
    static QString failureMessage(const std::exception_ptr &error);

private:
    static QCoro::Task<void> revealFlow(QPointer<AdvancedInquiryForm> self, ProviderContainer *container, QString hash);
    static QCoro::Task<void> runFlow(QPointer<AdvancedInquiryForm> self, QPointer<ProviderContainer> container,
                                     std::shared_ptr<AdvancedCreditInquiryApi> api, QString hash,
                                     QList<AdvancedInquiryItem> items);
    static QCoro::Task<std::optional<InquiryPdfNotice>> downloadFlow(QPointer<AdvancedInquiryForm> self,
                                                                     QPointer<ProviderContainer> container,
                                                                     AdvancedInquiryResponse response,
                                                                     QString nationalId, QString name);

    QPointer<ProviderContainer> m_container;
    QString m_hash;
    QString m_name;
    bool m_manual;
};
