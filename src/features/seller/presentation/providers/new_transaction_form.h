#pragma once

#include "core/domain/ledger_models.h"
#include "core/domain/transaction_catalogue.h"
#include "core/providers/form_notifier.h"
#include "core/utils/jalali_date.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/goods_line_check.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;

// What the new-transaction form holds while the seller fills it in.
struct NewTransactionFormState {
    static constexpr int kMaxAmountLength = 12;

    TransactionType type = TransactionType::debit;
    TransactionBusinessType businessType = TransactionBusinessType::goods;
    std::optional<domain::Contact> customer;
    QString amountText; // ASCII digits, as the numpad built it
    // The goods lines; the form opens with one untouched line.
    QList<GoodsLineDraft> lines{GoodsLineDraft()};
    QString detailNote;  // as typed
    QString description; // as typed
    // Files chosen on the form; they stay on this device and are never sent.
    QStringList attachments;
    bool planEnabled = false;
    int planCount = 1;
    bool submitting = false;

    // The amount text as a number (0 when empty).
    double amount() const;
    // The goods lines the save keeps: a product's title and a unit price above 0.
    QList<TransactionLineItem> keptLineItems() const;
    // For goods: which started line lacks its product or its price; none when the lines can
    // be saved (untouched lines never stand in the way).
    std::optional<QString> linesProblem() const;
    // True while kept goods lines set the amount (the numpad does nothing then).
    bool amountFollowsLines() const;
    // A customer is chosen and the amount is above 0: the preview shows.
    bool isReady() const;
    // Whether the save button takes a press: once ready, and also while a started goods line
    // lacks something (the press then says what); never while a save runs.
    bool isPressable() const;
    // The text the transaction carries: the detail note for the business types that have
    // one, else the description (trimmed; none when blank).
    std::optional<QString> savedDescription() const;
    // "۳ تعداد اقساط — ۲٬۰۰۰ تومان هر قسط" while the plan spreads the amount over more than one
    // installment; else nothing.
    std::optional<QString> perInstallmentLine() const;

    bool operator==(const NewTransactionFormState &) const = default;
};

// The installment plan as the plan editor holds it when the save is pressed.
struct NewTransactionPlan {
    bool enabled = false;
    JalaliDate firstDate;
    // One seed per row while the plan is on.
    QList<InstallmentScheduleSeed> rows;
    // Why the rows cannot be saved for the amount (they do not add up), or nothing.
    std::optional<QString> problem;
};

// How a press of the save button ended: what the form shows and whether the page closes.
struct NewTransactionOutcome {
    enum class Kind {
        ignored, // nothing to save yet, or a save already runs
        refused, // a started goods line lacks something (message); nothing was sent
        failed,  // the connection, the plan or the server said no (message); the form stays filled in
        saved,   // the transaction was saved: the page closes
        left,    // the form was left before the answer came: nothing is shown
        // An earlier sale to this customer (this form's, or one entered elsewhere) lost its
        // answer, and the server either still does not show it or filed it after all: nothing
        // was sent, and the screen asks the user (message: the question naming them) before
        // saving again with `sendAgainConfirmed`. The form stays filled in.
        askSendAgain,
    };
    Kind kind = Kind::ignored;
    QString message;
    // askSendAgain: the earlier sales the question names.
    QList<EarlierSale> earlier;
};

// The installments handed to the save (at least one): one for the whole amount when the
// plan is off, due on the plan's first day (the moment the form opened while that day is
// the opening day); else one per row, a row without an amount taking an equal share.
QList<Installment> installmentsForSave(double total, const NewTransactionPlan &plan, const QDateTime &openedAt);

// The flow of the seller's new-transaction form: the draft, the amount from the numpad or
// the goods lines, and the save (the connection first, then the lines and the plan, then
// the transaction repository, which pushes the transaction to the server).
class NewTransactionForm : public FormNotifier<NewTransactionFormState> {
    Q_OBJECT
public:
    using RepoSource = std::function<std::shared_ptr<TransactionRepository>()>;
    // Completes while the device may write to the server; else throws (the offline text).
    using OnlineCheck = std::function<QCoro::Task<void>()>;

    // The form of a page, saving through `container`'s transaction repository.
    explicit NewTransactionForm(ProviderContainer *container, QObject *parent = nullptr);
    // `repo` is read when the save starts; the connection is checked first with `online`
    // (the connectivity service's check when not given).
    NewTransactionForm(std::optional<domain::Contact> customer, RepoSource repo, OnlineCheck online = {},
                       QObject *parent = nullptr);
    // The transaction repository of `container`, read when the save starts.
    static RepoSource repositoryOf(ProviderContainer *container);

    // Opens the form afresh for `customer` (none: the seller picks one): an empty draft, and
    // a save of an earlier opening is no longer answered here.
    void start(std::optional<domain::Contact> customer);
    // When the form opened: the first due date until another day is picked.
    QDateTime openedAt() const { return m_openedAt; }

    // A numpad key ("0"-"9", "000", or "del"); the amount text stops at 12 characters.
    void pressKey(const QString &key);
    void setType(TransactionType type);
    // Kept goods lines decide the amount again under the new type.
    void setBusinessType(TransactionBusinessType type);
    void setCustomer(const domain::Contact &contact);
    // The goods lines after an edit; the amount follows the kept ones while they add up to
    // more than 0.
    void setLines(const QList<GoodsLineDraft> &lines);
    void setDetailNote(const QString &text);
    void setDescription(const QString &text);
    void addAttachment(const QString &path);
    void removeAttachment(int index);
    // The plan editor's switch and count (the preview follows them).
    void setPlan(bool enabled, int count);

    // Saves the form as it stands once the connection is checked, with `plan` as pressed.
    // `sendAgainConfirmed`: the user, asked after an askSendAgain outcome, chose to send the
    // sale again.
    QCoro::Task<NewTransactionOutcome> submit(NewTransactionPlan plan, bool sendAgainConfirmed = false);
    // The form was left: a save still running finishes at the repository, but its answer
    // changes nothing here.
    void dispose();

    // The transaction the form saves (its installments from `plan`), stamped `now`.
    static Transaction transactionOf(const NewTransactionFormState &form, const NewTransactionPlan &plan,
                                     const QDateTime &openedAt, const QDateTime &now);
    // The amount of the kept lines, as the numpad would type it; nothing below 1.
    static std::optional<QString> amountOfLines(const NewTransactionFormState &form);

private:
    // The save's steps; throws what the connection check or the repository throws.
    static QCoro::Task<NewTransactionOutcome> saveSteps(QPointer<NewTransactionForm> self, int generation,
                                                        NewTransactionPlan plan, bool sendAgainConfirmed);
    static QCoro::Task<NewTransactionOutcome> saveFlow(QPointer<NewTransactionForm> self, int generation,
                                                       NewTransactionPlan plan, bool sendAgainConfirmed);
    // Ends a save: the flags drop, the draft stays.
    void finishSave();

    RepoSource m_repo;
    OnlineCheck m_online;
    QDateTime m_openedAt;
    // When the first save of this opening went to the repository: every later save of it
    // carries the same time, so that a sale whose earlier push lost its answer is known as
    // the same sale.
    std::optional<QDateTime> m_firstSaveAt;
    // The origin of every save of this opening: they are one sale, whatever is corrected.
    SaleOrigin m_origin = SaleOrigin::fresh();
};

// The new-transaction page's form, with the registry's transaction repository; dropped when
// no page shows it.
extern NotifierProvider<NewTransactionForm> newTransactionFormProvider;
