#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/presentation/providers/installment_detail_bundle.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/seller/presentation/widgets/ledger_detail_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QFrame;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class TransactionRepository;

// The texts of the installment page.
struct InstallmentDetailTexts {
    static const QString title;
    static const QString notFound;
    static const QString openTransaction;
    static const QString amountLabel;
    static const QString dueLabel;
    static const QString numberLabel;
    static const QString statusLabel;
    static const QString declaredAwaiting;
    static const QString reportToSupport;
    static const QString buyerDeclareHint;
    static const QString relatedTransaction;
    static const QString kindLabel;
    static const QString businessLabel;
    static const QString transactionDateLabel;
    static const QString transactionAmountLabel;
    static const QString noteLabel;
    static const QString paymentDetails;
    static const QString bankLabel;
    static const QString methodAndTracking;
    static const QString trackingPrefix;
    static const QString paidAtLabel;
    static const QString bankSmsTitle;
    static const QString smsTrackingPrefix;
    static const QString recordPayment;
    static const QString declarePayment;
    static const QString confirmPayment;
    static const QString confirmPaymentTip;
    static const QString rejectPayment;
    static const QString rejectPaymentTip;
    static const QString saved;
};

// Whether the viewer may confirm or reject an installment's payment: not while the
// transaction awaits deletion, only while the installment awaits approval, and never the
// side that recorded or declared the payment itself.
bool canAnswerInstallmentPayment(const Installment &installment, const QList<InstallmentPaymentRecord> &payments,
                                 bool sellerView, bool deletionPending);

// Confirms (or rejects) an installment's payment through the repository.
QCoro::Task<void> answerInstallmentPayment(std::shared_ptr<TransactionRepository> repo, LedgerKey transaction,
                                           Installment installment, bool confirm, QString buyerHash);

// Keeps a label whose text has no right-to-left letter (a date, an amount in digits) at the
// page's reading side instead of the side its own text would choose.
void alignToReadingSide(QLabel *label);

// The thin rule between the rows of a detail page's cards.
QFrame *detailDivider();

// The page of one installment ("/seller/installment/:id" and "/buyer/installment/:id", with
// "?tx=" the transaction's local id): its status, amount, due date and number, the
// transaction it belongs to, the payments recorded or declared for it, the buyer's bank SMS
// while a payment awaits approval, and the actions the viewer's side allows. A recorded or
// declared payment replaces the page by the transaction's page; a confirmation or a
// rejection keeps it and reads it again.
class InstallmentDetailScreen : public LedgerDetailPage {
    Q_OBJECT
public:
    struct Services {
        // The registry the bundle is read from and the refresh helpers work on.
        ProviderContainer *container = nullptr;
        RepoSource repo;
        // The signed-in account's hash (keys the wallet's schedules of a buyer).
        std::optional<QString> viewerHash;
    };

    InstallmentDetailScreen(InstallmentDetailKey key, bool sellerView, Services services, QWidget *parent = nullptr);
    ~InstallmentDetailScreen() override;

    // Reads the bundle again and rebuilds the page (the last one stays on screen meanwhile).
    QCoro::Task<void> reload() override;

    const InstallmentDetailKey &key() const { return m_key; }
    bool isSellerView() const { return m_sellerView; }
    std::shared_ptr<const InstallmentDetailBundle> bundle() const { return m_bundle; }
    // The centred text shown instead of a body ("اطلاعات یافت نشد", a load error), or empty.
    QString message() const;

    // The payment sheet (seller records, buyer declares); a saved payment opens the
    // transaction's page in place of this one.
    QCoro::Task<void> recordPayment();
    // Confirms (or rejects) the payment under the key "confirm" (or "reject").
    QCoro::Task<void> review(bool confirm);
    // The buyer's report of the seller to support, naming the shown transaction and installment.
    QCoro::Task<void> reportSeller();

Q_SIGNALS:
    // The page asks to navigate (replace: in its own place).
    void navigationRequested(const QString &location, bool replace);

protected:
    ProviderContainer *registry() const override { return m_services.container; }
    std::optional<Transaction> refreshedTransaction() const override;
    void rebuild() override;

private:
    void keepLoaded(std::shared_ptr<const InstallmentDetailBundle> loaded) { m_bundle = std::move(loaded); }
    QWidget *buildBody(const InstallmentDetailBundle &bundle);
    void navigate(const QString &location, bool replace);

    InstallmentDetailKey m_key;
    bool m_sellerView;
    Services m_services;
    std::shared_ptr<const InstallmentDetailBundle> m_bundle;
    QWidget *m_barActionSlot = nullptr;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_skeleton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
};
