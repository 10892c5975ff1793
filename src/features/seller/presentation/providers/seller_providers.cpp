/*
 * Builds the cached views behind the seller's screens and the functions that fill them. The ledger
 * views, apart from allTransactionsStreamProvider, follow the sync generation and are computed
 * again when it changes. contactDetailProvider follows the customer list instead, so a contact
 * that the credit lookup writes back to the list reaches it without a sync. Rows are grouped by
 * counterparty through counterpartyKeySet, because the ledger may spell one counterparty in two
 * ways. Static initializers near the end register how each view is dropped from outside.
 */
#include "features/seller/presentation/providers/seller_providers.h"

#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "features/seller/domain/contact_repository.h"
#include "features/seller/presentation/providers/seller_data_providers.h"

#include "core/account/seller_session.h"
#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/credit/credit_defaults.h"
#include "core/domain/ledger_order.h"
#include "core/exceptions/app_exceptions.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_sync_service.h"
#include "core/sync/page_sync.h"
#include "core/wallet/wallet_caches.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_ledger_reads.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace {

using BundlePtr = std::shared_ptr<const InstallmentDetailBundle>;

// A callable and not a task, because a re-emitting stream has to start the computation afresh for
// each step.
template<typename T>
using Compute = std::function<QCoro::Task<T>()>;

// One emit step of a re-emitting stream: computes the value and hands it (or the failure)
// to the sink while its build is still current.
template<typename T>
QCoro::Task<void> emitStep(StreamSink<T> sink, Compute<T> compute) {
    if (!sink.isActive()) co_return;
    try {
        auto task = compute();
        T value = co_await std::move(task);
        // The build can end while the value is being computed, so the sink is asked again and a
        // late value of an old build is dropped.
        if (sink.isActive()) sink.add(std::move(value));
    } catch (...) {
        // The failure becomes the stream's error and is not rethrown. The generation listener
        // stays in place, so the next change tries again.
        if (sink.isActive()) sink.addError(std::current_exception());
    }
}

// Emits once now and again on every change of the sync generation while the build lives.
template<typename T>
void emitOnEveryGeneration(Ref &ref, StreamSink<T> sink, Compute<T> compute) {
    // The listener hangs on the sink's context, which ties it to this build. With false as the
    // last argument it is not called for the present generation, so the first value comes from the
    // separate step started below.
    ref.container().listen(
        syncGenerationProvider, sink.context(),
        [sink, compute](int) { runDetached(emitStep<T>(sink, compute), QStringLiteral("ledger view")); }, false);
    runDetached(emitStep<T>(sink, compute), QStringLiteral("ledger view"));
}

QCoro::Task<QList<Transaction>> wholeLedger(std::shared_ptr<LedgerSyncService> service) {
    if (!service) co_return QList<Transaction>();
    co_return co_await service->listTransactionsForUi(false);
}

// Waits on the detail it is given, so the installments need no request of their own. A missing
// transaction gives an empty list, not an error.
QCoro::Task<QList<Installment>> installmentsOfDetail(QCoro::Task<std::optional<Transaction>> detail) {
    const std::optional<Transaction> transaction = co_await std::move(detail);
    if (!transaction) co_return QList<Installment>();
    co_return TransactionRepository::dedupeByInstallmentNumber(transaction->installments);
}

// Finds a contact by either of its two hashes. A blank key is not compared with userHash, because
// it would match the first contact whose userHash is empty.
std::optional<domain::Contact> listedContact(const ContactListState &state, const QString &hash) {
    const QString key = hash.trimmed();
    for (const domain::Contact &c : state.contacts) {
        if (c.hashId == key) return c;
        if (!key.isEmpty() && c.userHash == key) return c;
    }
    return std::nullopt;
}

// Waits for the customer list's first load; its failure is thrown.
QCoro::Task<std::optional<domain::Contact>> listedContactWhenLoaded(std::shared_ptr<ContactListNotifier> notifier,
                                                                    QString hash) {
    // Waits only while there is no value at all; during a reload that still holds the earlier
    // list, that list is used. The state is tested again after each change, as a change may leave
    // it loading.
    while (notifier->state().isLoading() && !notifier->state().hasValue())
        co_await qCoro(notifier.get(), &NotifierBase::changed);
    const AsyncValue<ContactListState> state = notifier->state();
    if (state.hasError()) std::rethrow_exception(state.error());
    co_return listedContact(*state.value(), hash);
}

// Takes the transaction and the installment by value, since it may still wait for the receipt when
// its caller has returned. A missing receipt does not prevent the bundle.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> assembleBundle(
    QCoro::Task<std::optional<LocalBankSmsReceipt>> receipt, Transaction transaction, Installment installment,
    QList<InstallmentPaymentRecord> payments) {
    std::optional<LocalBankSmsReceipt> sms = co_await std::move(receipt);
    co_return std::make_shared<const InstallmentDetailBundle>(std::move(transaction), std::move(installment),
                                                              std::move(payments), std::move(sms));
}

QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> noBundle() { co_return BundlePtr(); }

// The key's id has two meanings. With a positive txId it is an installment number: txId 12 and id
// 3 open installment 3 of transaction 12. Without one it is a local row id: for id 40 that row is
// loaded, its transaction's key is found, and the row's own number, not 40, is passed on. Both
// ways end with the server's copy of the transaction, and a step that finds nothing gives a null
// bundle.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> loadBundleFlow(QPointer<ProviderContainer> container,
                                                                           InstallmentDetailKey key) {
    if (!container) co_return BundlePtr();
    if (key.txId && *key.txId > 0) {
        auto detail = seller_reads::fetchDetailFromServer(*container, LedgerKey(*key.txId, key.counterpartyHash));
        const std::optional<Transaction> transaction = co_await std::move(detail);
        // The container is tested after the wait because the next step reads providers from it.
        if (!transaction || !container) co_return BundlePtr();
        co_return co_await bundleFromServerTx(*container, *transaction, key.id);
    }
    // Without a transaction the key holds a local installment id.
    auto local = seller_reads::installmentById(*container, key.id);
    const std::optional<Installment> row = co_await std::move(local);
    if (!row || !container) co_return BundlePtr();
    auto keying = seller_reads::keyOfLocalRow(*container, row->transactionId);
    const std::optional<LedgerKey> transactionKey = co_await std::move(keying);
    if (!transactionKey || !container) co_return BundlePtr();
    auto detail = seller_reads::fetchDetailFromServer(*container, *transactionKey);
    const std::optional<Transaction> transaction = co_await std::move(detail);
    if (!transaction || !container) co_return BundlePtr();
    co_return co_await bundleFromServerTx(*container, *transaction, row->number);
}

// Goes through the online check first and the seller's session second, then gives the hash id of
// the account that the session step returned.
QCoro::Task<QString> prepareContactSave(QPointer<ProviderContainer> container) {
    co_await ensureOnlineForMutation();
    const std::optional<LocalAccount> account = co_await ensureSellerAccountActive(container.data());
    if (!account) throw StateError(QStringLiteral("seller session required"));
    co_return account->hashId;
}

} // namespace

// Reads the ledger once for all customers and filters it per hash. A balance is debit minus
// credit: 500 debit and 200 credit give 300, and more credit than debit gives a negative number. A
// customer without transactions still gets an entry, while a null service gives an empty map.
QCoro::Task<QHash<QString, double>> customerBalances(std::shared_ptr<LedgerSyncService> service, QStringList hashes) {
    QHash<QString, double> out;
    if (!service || hashes.isEmpty()) co_return out;
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(false);
    for (const QString &hash : std::as_const(hashes)) {
        if (out.contains(hash)) continue;
        const QSet<QString> keys = co_await counterpartyKeySet(service, hash);
        const LedgerTotals totals =
            OutstandingBalance::totalsFromLedgerTransactions(transactionsOfCounterparty(ledger, keys));
        // Stored under the hash as the caller spelled it, so the caller can look it up without
        // knowing the resolved form.
        out.insert(hash, totals.totalDebit - totals.totalCredit);
    }
    co_return out;
}

// Collects the trimmed hash as given and the one the service resolves. The set has at most two
// entries, one when they are equal. Blanks are left out, so a transaction without a counterparty
// is not matched by it.
QCoro::Task<QSet<QString>> counterpartyKeySet(std::shared_ptr<LedgerSyncService> service, QString hash) {
    QSet<QString> keys;
    const QString given = hash.trimmed();
    if (!given.isEmpty()) keys.insert(given);
    if (service) {
        const QString resolved = (co_await service->resolveCounterpartyHashForUi(hash)).trimmed();
        if (!resolved.isEmpty()) keys.insert(resolved);
    }
    co_return keys;
}

// Keeps the ledger's order. Only the ledger's side is trimmed here, so the keys must be trimmed
// already, as those of counterpartyKeySet are; an empty set selects nothing.
QList<Transaction> transactionsOfCounterparty(const QList<Transaction> &ledger, const QSet<QString> &keys) {
    QList<Transaction> out;
    for (const Transaction &tx : ledger)
        if (keys.contains(tx.counterpartyHash.trimmed())) out.append(tx);
    return out;
}

StreamProviderFamily<QList<Transaction>, QString> transactionListProvider(
    "transactionListProvider", [](Ref &ref, StreamSink<QList<Transaction>> sink, const QString &hash) {
        // The closure runs again after this builder has returned, so it holds a copy of the Ref
        // and not the reference.
        Ref kept = ref;
        Compute<QList<Transaction>> compute = [kept, hash] {
            return counterpartyTransactions(kept.read(ledgerSyncServiceProvider), hash);
        };
        emitOnEveryGeneration(ref, sink, compute);
    });

FutureProviderFamily<QList<InstallmentWithTransaction>, QString> counterpartyInstallmentsProvider(
    "counterpartyInstallmentsProvider", [](Ref &ref, const QString &hash) {
        // Watching the generation rebuilds the entry when it changes; the service is only read, so
        // a change of the service alone does not.
        ref.watch(syncGenerationProvider);
        return counterpartyInstallmentRows(ref.read(ledgerSyncServiceProvider), hash);
    });

StreamProviderFamily<LedgerTotals, QString> contactOutstandingProvider(
    "contactOutstandingProvider", [](Ref &ref, StreamSink<LedgerTotals> sink, const QString &hash) {
        Ref kept = ref;
        Compute<LedgerTotals> compute = [kept, hash] {
            return seller_reads::contactOutstandingTotals(kept.container(), hash);
        };
        emitOnEveryGeneration(ref, sink, compute);
    });

FutureProviderFamily<std::optional<Transaction>, LedgerKey> transactionDetailProvider(
    "transactionDetailProvider", [](Ref &ref, const LedgerKey &key) {
        ref.watch(syncGenerationProvider);
        return seller_reads::fetchDetailFromServer(ref.container(), key);
    });

FutureProviderFamily<QList<Installment>, LedgerKey> txInstallmentsProvider(
    "txInstallmentsProvider", [](Ref &ref, const LedgerKey &key) {
        // Watches the detail entry of the same key, and through it the generation, so it needs no
        // watch of its own.
        return installmentsOfDetail(transactionDetailProvider(key).watchFuture(ref));
    });

FutureProviderFamily<std::shared_ptr<const InstallmentDetailBundle>, InstallmentDetailKey> installmentDetailProvider(
    "installmentDetailProvider", [](Ref &ref, const InstallmentDetailKey &key) {
        ref.watch(syncGenerationProvider);
        return loadInstallmentDetailBundle(ref.container(), key);
    });

// Emits once per build and does not listen to the generation, unlike the per-counterparty streams
// above. A sync shows here only once the provider is built again.
StreamProvider<QList<Transaction>> allTransactionsStreamProvider(
    "allTransactionsStreamProvider", [](Ref &ref, StreamSink<QList<Transaction>> sink) {
        Ref kept = ref;
        Compute<QList<Transaction>> compute = [kept] { return wholeLedger(kept.read(ledgerSyncServiceProvider)); };
        runDetached(emitStep<QList<Transaction>>(sink, compute), QStringLiteral("ledger view"));
    });

StreamProvider<QList<domain::Contact>> contactStreamProvider(
    "contactStreamProvider", [](Ref &ref, StreamSink<QList<domain::Contact>> sink) {
        const std::shared_ptr<ContactRepository> contacts = ref.watch(contactRepoProvider);
        if (!contacts) {
            // Without a repository the list is empty at once; leaving the sink untouched would
            // keep its readers loading.
            sink.add({});
            return;
        }
        auto connection = contacts->watchAll().listen(
            sink.context(), [sink](const QList<domain::Contact> &list) { sink.add(list); },
            [sink](std::exception_ptr error) { sink.addError(error); });
        // Cut when the build is disposed, so that after a change of repository the old one no
        // longer delivers.
        ref.onDispose([connection] { QObject::disconnect(connection); });
    });

// Picks the contact out of the customer list on each change of that list, and gives none when the
// hash is not listed.
StreamProviderFamily<std::optional<domain::Contact>, QString> contactDetailProvider(
    "contactDetailProvider", [](Ref &ref, StreamSink<std::optional<domain::Contact>> sink, const QString &hash) {
        const AsyncValue<ContactListState> list = ref.watch(contactListProvider);
        if (list.hasError()) {
            sink.addError(list.error());
        } else if (list.hasValue()) {
            sink.add(listedContact(*list.value(), hash));
        }
        // Still loading: the entry waits for the list's first value.
    });

// Makes no credit query: it gives the listed contact with the credit it already has, and the paid
// query is left to lookupContactCredit. The watch runs it again when the contact's entry changes.
FutureProviderFamily<std::optional<domain::Contact>, QString> contactCreditEnsureProvider(
    "contactCreditEnsureProvider",
    [](Ref &ref, const QString &hash) {
        ref.watch(contactDetailProvider(hash));
        return ensureContactCredit(ref.container(), hash);
    },
    ProviderLifetime::AutoDispose);

Provider<std::function<QCoro::Task<QString>()>> prepareContactSaveProvider(
    "prepareContactSaveProvider", [](Ref &ref) -> std::function<QCoro::Task<QString>()> {
        // The function handed out may be called after the registry is gone, so it holds a guarded
        // pointer.
        QPointer<ProviderContainer> container(&ref.container());
        return [container] { return prepareContactSave(container); };
    });

QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> loadInstallmentDetailBundle(ProviderContainer &container,
                                                                                        InstallmentDetailKey key) {
    return loadBundleFlow(QPointer<ProviderContainer>(&container), key);
}

// Here n is the installment's number, not a row id. The container is used only during the call;
// the wait for the receipt happens in assembleBundle. A number the transaction lacks gives a null
// bundle.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> bundleFromServerTx(ProviderContainer &container,
                                                                               Transaction transaction, qint64 n) {
    // Only the installment asked for: a link to one installment never opens another.
    const Installment *chosen = nullptr;
    for (const Installment &i : transaction.installments) {
        if (i.number == n) {
            chosen = &i;
            break;
        }
    }
    if (!chosen) return noBundle();
    // Copied because chosen points into transaction.installments, and the transaction is moved
    // away in the last call. The receipt read below takes its key from the transaction, so it too
    // must come before that move.
    const Installment installment = *chosen;
    QList<InstallmentPaymentRecord> payments;
    for (const InstallmentPaymentRecord &p : transaction.payments)
        if (p.installmentNumber == installment.number) payments.append(p);
    auto receipt = seller_reads::bankSmsForInstallment(container, transaction.key(), installment.number);
    return assembleBundle(std::move(receipt), std::move(transaction), installment, std::move(payments));
}

QCoro::Task<std::optional<domain::Contact>> ensureContactCredit(ProviderContainer &container, QString hash) {
    return listedContactWhenLoaded(contactListProvider.notifier(container), std::move(hash));
}

// Tells unrated from rated. A score of 0 with a blank grade gives two empty values; a score of 0
// with grade E1, or 640 with a blank grade, goes to CreditDefaults, which settles both.
std::pair<std::optional<QString>, std::optional<int>> normalizedContactCredit(int score, const QString &grade) {
    if (score <= 0 && grade.trimmed().isEmpty()) return {std::nullopt, std::nullopt};
    const CreditDefaults::Effective effective = CreditDefaults::effective(score, grade);
    return {effective.grade, effective.score};
}

// Ties the lookup to the account active at the call, before any waiting.
QCoro::Task<std::optional<domain::Contact>> lookupContactCredit(ProviderContainer *container, QString hash) {
    return lookupContactCredit(container, std::move(hash), AccountWork::ofActive());
}

// Finds the contact, makes the paid lookup, then writes the result to the customer list. The work
// is checked after each wait, before anything is charged or stored for an account that is no
// longer current. The container must not be null at the call, though it may go away later.
QCoro::Task<std::optional<domain::Contact>> lookupContactCredit(ProviderContainer *container, QString hash,
                                                                AccountWork work) {
    QPointer<ProviderContainer> guard(container);
    auto find = ensureContactCredit(*container, hash);
    const std::optional<domain::Contact> found = co_await std::move(find);
    work.ensureCurrent();
    if (!found || found->hashId.isEmpty() || !guard) co_return found;
    // Asks with the contact's hashId, since the hash passed in may have matched its userHash
    // instead.
    auto lookup = seller_reads::queryCreditScore(*guard, found->hashId);
    const seller_reads::CreditLookupResult result = co_await std::move(lookup);
    work.ensureCurrent();
    if (!guard) co_return found;
    // The lookup is paid, so wallet figures cached before it may no longer hold.
    invalidateWalletCaches(*guard);
    // The raw result is used only when the score is not positive and the grade is blank. The
    // defaults of an unanswered lookup, E1 and 0, are not that case and pass through
    // CreditDefaults.
    const auto [grade, score] = normalizedContactCredit(result.score, result.grade);
    const domain::Contact updated = found->copyWith(grade ? *grade : result.grade, score ? *score : result.score);
    contactListProvider.notifier(*guard)->upsertLinkedContact(updated);
    UserRelationsApi::invalidateAllCache();
    co_return updated;
}

QCoro::Task<QList<Transaction>> counterpartyTransactions(std::shared_ptr<LedgerSyncService> service, QString hash,
                                                         bool force) {
    if (!service) co_return QList<Transaction>();
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(force);
    const QSet<QString> keys = co_await counterpartyKeySet(service, hash);
    QList<Transaction> mine = transactionsOfCounterparty(ledger, keys);
    sortTransactionsNewestFirst(mine);
    co_return mine;
}

QCoro::Task<QList<InstallmentWithTransaction>> counterpartyInstallmentRows(std::shared_ptr<LedgerSyncService> service,
                                                                           QString hash, bool force) {
    if (!service) co_return QList<InstallmentWithTransaction>();
    const QList<Transaction> ledger = co_await service->listTransactionsForUi(force);
    const QSet<QString> keys = co_await counterpartyKeySet(service, hash);
    QSet<QString> seen;
    QList<InstallmentWithTransaction> rows;
    for (const Transaction &tx : transactionsOfCounterparty(ledger, keys)) {
        for (const Installment &installment : TransactionRepository::dedupeByInstallmentNumber(tx.installments)) {
            // Repeated numbers inside one transaction are already gone; this key also catches a
            // transaction listed twice. If id 7 occurs twice with installment 2, both give 7:2 and
            // the first one stays.
            const QString key = QStringLiteral("%1:%2").arg(tx.id).arg(installment.number);
            if (seen.contains(key)) continue;
            seen.insert(key);
            rows.append({installment, tx});
        }
    }
    sortInstallmentRowsByDue(rows);
    co_return rows;
}

// Runs reload on changes of the generation after the first value seen. Starting at 4, the 4 is
// only remembered; 5 clears the caches and reloads; a second 5 does nothing.
void bindSilentSyncGeneration(ProviderContainer &container, QObject *context,
                              std::function<QCoro::Task<void>()> reload) {
    // Shared because the listener's closure cannot change its own captures, yet has to remember
    // the generation between calls.
    auto last = std::make_shared<std::optional<int>>();
    QPointer<ProviderContainer> guard(&container);
    container.listen(
        syncGenerationProvider, context,
        [last, reload, guard](int value) {
            const std::optional<int> previous = *last;
            *last = value;
            if (!previous || *previous == value || !guard) return;
            // Cleared before the reload starts, or the reload could be answered with installments
            // kept from before the sync.
            seller_reads::clearAllServerInstallmentCaches(*guard);
            runDetached(reload(), QStringLiteral("silent reload"));
        },
        true);
}

namespace {

// A key that does not name a hash drops the whole family, which may recompute more than needed but
// leaves no old entry behind.
template<typename Family>
void invalidateByHash(const Family &family, ProviderContainer &container, const CachedViewKey &key) {
    if (key.kind == CachedViewKey::Kind::hash)
        family.invalidate(container, key.hash);
    else
        family.invalidateAll(container);
}

// The sync layer drops these views by name after ledger changes and account switches.
const bool kSellerViewInvalidatorsInstalled = [] {
    // Runs during static initialization and only stores callbacks; the container arrives as an
    // argument when a view is dropped.
    setCachedViewInvalidator(CachedView::transactionList, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateByHash(transactionListProvider, c, key);
    });
    setCachedViewInvalidator(CachedView::counterpartyInstallments, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateByHash(counterpartyInstallmentsProvider, c, key);
    });
    setCachedViewInvalidator(CachedView::contactOutstanding, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateByHash(contactOutstandingProvider, c, key);
    });
    // The entry is picked again from the customer list as it stands; this does not load the list
    // itself again.
    setCachedViewInvalidator(CachedView::contactDetail, [](ProviderContainer &c, const CachedViewKey &key) {
        invalidateByHash(contactDetailProvider, c, key);
    });
    setCachedViewInvalidator(CachedView::transactionDetail, [](ProviderContainer &c, const CachedViewKey &key) {
        // A transaction's entries are keyed by its whole key; a drop named by local id alone
        // drops them all (two counterparties' transactions may share that id).
        if (key.kind == CachedViewKey::Kind::transactionAndHash)
            transactionDetailProvider.invalidate(c, LedgerKey(key.transactionId, key.hash));
        else
            transactionDetailProvider.invalidateAll(c);
    });
    // Follows the same rule as the transaction details. A rebuilt entry takes its installments
    // from the detail entry, so fresh data needs that one dropped too.
    setCachedViewInvalidator(CachedView::txInstallments, [](ProviderContainer &c, const CachedViewKey &key) {
        if (key.kind == CachedViewKey::Kind::transactionAndHash)
            txInstallmentsProvider.invalidate(c, LedgerKey(key.transactionId, key.hash));
        else
            txInstallmentsProvider.invalidateAll(c);
    });
    setCachedViewInvalidator(CachedView::contactStream,
                             [](ProviderContainer &c, const CachedViewKey &) { c.invalidate(contactStreamProvider); });
    // An entry's key may hold just a local installment id, which cannot be matched with a
    // transaction or a hash, so all entries go.
    setCachedViewInvalidator(CachedView::installmentDetail, [](ProviderContainer &c, const CachedViewKey &) {
        installmentDetailProvider.invalidateAll(c);
    });
    return true;
}();

} // namespace

// The whole ledger as one account's screens list it: another account reads its own.
[[maybe_unused]] static const bool allTransactionsScoped =
    AccountScope::registerPerAccount(allTransactionsStreamProvider);
