/*
 * Feeds the ledger list's phone search and runs its two CSV exports and the receipt of a row. The
 * public methods pass a guarded pointer and the present generation to static coroutines, because a
 * wait may outlast the notifier. After a wait these touch the notifier only once the pointer is
 * checked, and they send notices only while generation and account are unchanged. Exports share
 * the exporting flag, which is set after the ledger has been read and cleared when the work ends;
 * receipts take no part in it.
 */
#include "features/seller/presentation/providers/seller_transactions_list.h"

#include "core/account/account_work.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/transaction_receipt_service.h"
#include "core/export/transactions_csv_export.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/async_value.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/ledger_api.h"
#include "features/seller/presentation/providers/seller_ledger_reads.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/seller_ledger_texts.h"

#include <QSet>

namespace {

// The set only serves the duplicate test; the list keeps the order of first appearance. Hashes " a
// ", "a" and "" give just "a".
QList<QString> ledgerCounterpartyHashes(const QList<Transaction> &transactions) {
    QList<QString> hashes;
    QSet<QString> seen;
    for (const Transaction &tx : transactions) {
        const QString hash = tx.counterpartyHash.trimmed();
        if (hash.isEmpty() || seen.contains(hash)) continue;
        seen.insert(hash);
        hashes.append(hash);
    }
    return hashes;
}

// The counterparties' phones for the search, resolved one after another once the ledger is in.
QCoro::Task<QHash<QString, QString>> resolveLedgerPhones(std::shared_ptr<InvoicePartyResolver> resolver,
                                                         QList<Transaction> ledger) {
    QHash<QString, QString> phones;
    const QList<QString> hashes = ledgerCounterpartyHashes(ledger);
    // An empty map is a normal answer here: the caller passes no resolver until the ledger has
    // loaded.
    if (hashes.isEmpty() || !resolver) co_return phones;
    const InvoicePartyMaps maps = co_await resolver->resolveMany(hashes);
    // Blank phones are left out, so a hash missing from the result means that no phone is known
    // for it.
    for (auto it = maps.phones.cbegin(); it != maps.phones.cend(); ++it)
        if (it.value() && !it.value()->trimmed().isEmpty()) phones.insert(it.key(), it.value()->trimmed());
    co_return phones;
}

QCoro::Task<bool> saveLocalLedgerCsv(std::shared_ptr<InvoicePartyResolver> resolver, QList<Transaction> transactions) {
    InvoicePartyMaps maps;
    // Without a resolver the file is still built, with both lookup maps empty.
    if (resolver) maps = co_await resolver->resolveMany(ledgerCounterpartyHashes(transactions));
    QByteArray bytes = buildTransactionsCsvBytes(transactions, maps.nids, maps.phones);
    co_return co_await shareTransactionsCsv(std::move(bytes), exportFilename(QStringLiteral("transactions")));
}

QCoro::Task<bool> saveServerLedgerCsv(std::shared_ptr<HttpClient> client, AccountWork work) {
    LedgerApi api(work.client(std::move(client)));
    const QByteArray raw = co_await api.downloadLedgerExportCsv();
    // Throws when the account changed during the download, so the former account's ledger is not
    // offered under the new one.
    work.ensureCurrent();
    co_return co_await shareTransactionsCsv(normalizeServerLedgerCsvBytes(raw),
                                            exportFilename(QStringLiteral("ledger_synced")),
                                            LedgerViewTexts::ledgerSyncedSubject);
}

} // namespace

FutureProvider<QHash<QString, QString>> transactionSearchPhonesProvider(
    "transactionSearchPhonesProvider",
    [](Ref &ref) {
        // Watching the stream runs the lookup again on each change of the ledger.
        const AsyncValue<QList<Transaction>> ledger = ref.watch(allTransactionsStreamProvider);
        std::shared_ptr<InvoicePartyResolver> resolver;
        // A ledger that is reloading may still carry its old value; the loading test keeps the
        // resolver null then, so phones are looked up only for a finished list.
        if (ledger.hasValue() && !ledger.isLoading()) resolver = ref.read(invoicePartyResolverProvider);
        return resolveLedgerPhones(resolver, ledger.valueOr({}));
    },
    ProviderLifetime::AutoDispose);

// The account is taken once, at construction, and nothing here renews it: a list belongs to one
// account.
SellerTransactionsListNotifier::SellerTransactionsListNotifier(ProviderContainer *container, QObject *parent)
    : FormNotifier(SellerTransactionsListState{}, parent), m_container(container), m_work(AccountWork::ofActive()) {}

void SellerTransactionsListNotifier::dispose() { ++m_generation; }

// Both tests are needed: the generation tells that the list was left, the account work that
// another account took over while the list is still open.
bool SellerTransactionsListNotifier::live(int generation) const { return current(generation) && m_work.isCurrent(); }

void SellerTransactionsListNotifier::setQuery(const QString &query) {
    update([&query](SellerTransactionsListState &s) { s.query = query; });
}

void SellerTransactionsListNotifier::setNewestFirst(bool newestFirst) {
    update([newestFirst](SellerTransactionsListState &s) { s.newestFirst = newestFirst; });
}

QCoro::Task<void> SellerTransactionsListNotifier::refresh() {
    // Only marks the ledger as stale and finishes at once; the new rows reach whoever watches the
    // provider, not the caller of this task.
    if (m_container) m_container->invalidate(allTransactionsStreamProvider);
    co_return;
}

QCoro::Task<void> SellerTransactionsListNotifier::exportCsv(ExportKind kind) {
    return exportFlow(QPointer(this), m_generation, kind);
}

QCoro::Task<void> SellerTransactionsListNotifier::exportFlow(QPointer<SellerTransactionsListNotifier> self,
                                                             int generation, ExportKind kind) {
    if (!self || self->state().exporting || !self->m_container) co_return;
    QPointer<ProviderContainer> container(self->m_container);
    const AccountWork work = self->m_work;
    // A ledger that cannot be read starts no export (the error goes up to the reporter).
    const QList<Transaction> ledger = co_await seller_reads::currentLedger(container);
    // The exporting test is repeated because the flag is still down during the ledger read: two
    // quick calls can both pass the first test, and the one that resumes second stops here.
    if (!self || !container || self->state().exporting || !self->live(generation)) co_return;
    self->update([](SellerTransactionsListState &s) { s.exporting = true; });
    bool written = false;
    bool failed = false;
    try {
        if (kind == ExportKind::local) {
            std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider);
            QCoro::Task<bool> saving = saveLocalLedgerCsv(std::move(resolver), ledger);
            written = co_await std::move(saving);
        } else {
            std::shared_ptr<HttpClient> client = work.client(*container);
            QCoro::Task<bool> saving = saveServerLedgerCsv(std::move(client), work);
            written = co_await std::move(saving);
        }
    } catch (...) {
        // The error becomes a flag instead of leaving the coroutine, so the exporting flag below
        // is lowered on failure too.
        failed = true;
    }
    if (!self) co_return;
    if (self->live(generation)) {
        if (failed)
            Q_EMIT self->notice(LedgerViewTexts::serverError);
        else if (written)
            Q_EMIT self->notice(LedgerViewTexts::exportReady);
    }
    // Done even when the list is no longer live, as a flag left up would refuse every later
    // export. Nothing written and nothing failed ends here without a notice.
    self->update([](SellerTransactionsListState &s) { s.exporting = false; });
}

QCoro::Task<void> SellerTransactionsListNotifier::shareReceipt(Transaction transaction) {
    return receiptFlow(QPointer(this), m_generation, std::move(transaction));
}

QCoro::Task<void> SellerTransactionsListNotifier::receiptFlow(QPointer<SellerTransactionsListNotifier> self,
                                                              int generation, Transaction transaction) {
    if (!self || !self->m_container) co_return;
    QPointer<ProviderContainer> container(self->m_container);
    const AccountWork work = self->m_work;
    bool failed = false;
    bool saved = false;
    try {
        QCoro::Task<QString> naming = currentDisplayNameProvider.future(*container);
        const QString name = co_await std::move(naming);
        work.ensureCurrent();
        // The container can vanish during any wait, so it is tested again before each use; the
        // error thrown here ends in the catch below as a failed receipt.
        if (!container) throw StateError(QStringLiteral("receipt_failed"));
        std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider);
        QCoro::Task<InvoicePartyDetails> resolving = resolver->resolve(transaction.counterpartyHash);
        const InvoicePartyDetails details = co_await std::move(resolving);
        work.ensureCurrent();
        if (!container) throw StateError(QStringLiteral("receipt_failed"));
        TransactionReceiptService service(work.client(*container));
        QCoro::Task<TransactionReceiptService::Offered> sharing = service.offerReceipt(details, name, transaction);
        saved = (co_await std::move(sharing)).saved;
    } catch (...) {
        failed = true;
    }
    // An account switch also arrives as a failure, thrown by ensureCurrent; this test comes before
    // the notices, so the switch stays silent.
    if (!self || !self->live(generation)) co_return;
    if (failed)
        Q_EMIT self->notice(LedgerViewTexts::receiptFailed);
    else if (saved)
        Q_EMIT self->notice(LedgerViewTexts::exportReady);
}
