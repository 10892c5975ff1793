#include "core/sync/ledger_merge_marks.h"

#include "core/database/app_database.h"

#include <QHash>

#include <sqlite3.h>

#include <cstring>

// Shared by the marks, the connection's update hook and the SQL function the triggers call,
// so that it lives as long as any of them.
struct LedgerMergeMarksState {
    QHash<qint64, quint64> marks; // by transaction row id
    sqlite3 *watched = nullptr;
    bool mergeWriting = false;
    QByteArray transactions, installments, payments; // the watched tables' names
};

namespace {

constexpr char kRowDeleted[] = "tessaro_ledger_row_deleted";
constexpr char kMarkTriggerPrefix[] = "tessaro_ledger_mark_";

using MarksStateHolder = std::shared_ptr<LedgerMergeMarksState>;

// Inserts and updates, told by the connection for every row (a deletion is told by the
// triggers below, which also keep SQLite from emptying a table without telling). The
// merge's own writes leave marks as they are. A row of the installments or payments names
// its transaction in a column the hook does not see: every mark goes.
void markedRowWritten(void *data, int operation, const char *, const char *table, sqlite3_int64 rowId) {
    auto *state = static_cast<LedgerMergeMarksState *>(data);
    if (operation == SQLITE_DELETE || state->mergeWriting || state->marks.isEmpty()) return;
    if (std::strcmp(table, state->transactions.constData()) == 0)
        state->marks.remove(rowId);
    else if (std::strcmp(table, state->installments.constData()) == 0 ||
             std::strcmp(table, state->payments.constData()) == 0)
        state->marks.clear();
}

// tessaro_ledger_row_deleted(transaction row id): a transaction, or one of its installments
// or payments, was deleted.
void markedRowDeleted(sqlite3_context *context, int, sqlite3_value **arguments) {
    auto *state = static_cast<MarksStateHolder *>(sqlite3_user_data(context))->get();
    if (sqlite3_value_type(arguments[0]) != SQLITE_NULL) state->marks.remove(sqlite3_value_int64(arguments[0]));
    sqlite3_result_null(context);
}

void releaseMarksState(void *state) { delete static_cast<MarksStateHolder *>(state); }

QString quotedTableName(const QString &table) { return QLatin1Char('"') + table + QLatin1Char('"'); }

QStringList markTriggerStatements(AppDatabase *database) {
    auto &t = database->localTransactions();
    auto &i = database->localInstallments();
    auto &p = database->localInstallmentPayments();
    const struct {
        QString table;
        QString column;
        const char *name;
    } watched[] = {{t.actualTableName(), t.id.quotedName(), "transactions"},
                   {i.actualTableName(), i.transactionId.quotedName(), "installments"},
                   {p.actualTableName(), p.transactionId.quotedName(), "payments"}};
    QStringList statements;
    for (const auto &w : watched)
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS ") + QString::fromLatin1(kMarkTriggerPrefix) +
                          QString::fromLatin1(w.name) + QStringLiteral(" AFTER DELETE ON main.") +
                          quotedTableName(w.table) + QStringLiteral(" BEGIN SELECT ") +
                          QString::fromLatin1(kRowDeleted) + QStringLiteral("(OLD.") + w.column +
                          QStringLiteral("); END");
    return statements;
}

} // namespace

LedgerMergeMarks::LedgerMergeMarks(AppDatabase *database)
    : QObject(database), m_database(database), m_state(std::make_shared<LedgerMergeMarksState>()) {
    m_state->transactions = database->localTransactions().actualTableName().toUtf8();
    m_state->installments = database->localInstallments().actualTableName().toUtf8();
    m_state->payments = database->localInstallmentPayments().actualTableName().toUtf8();
}

LedgerMergeMarks::~LedgerMergeMarks() = default;

LedgerMergeMarks &LedgerMergeMarks::of(AppDatabase *database) {
    auto *existing = database->findChild<LedgerMergeMarks *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LedgerMergeMarks(database);
}

void LedgerMergeMarks::watch(Database &connection) {
    const QStringList statements = markTriggerStatements(m_database);
    sqlite3 *handle = connection.handle();
    if (m_state->watched == handle) {
        // The hook is ours still (setting it again tells what it was), and so are the triggers
        // (they go with a transaction that rolls back).
        const bool hooked = sqlite3_update_hook(handle, markedRowWritten, m_state.get()) == m_state.get();
        Statement &count = connection.prepare(
            QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE '") +
            QString::fromLatin1(kMarkTriggerPrefix) + QStringLiteral("%'"));
        Statement::Run run(count, {});
        if (hooked && run.step() && count.int64At(0) == statements.size()) return;
    }
    // Marks made while anything went unwatched cannot be trusted.
    m_state->marks.clear();
    m_state->watched = nullptr;
    // The function holds the state for as long as the connection has it, and so keeps the
    // hook's pointer good.
    const int registered =
        sqlite3_create_function_v2(handle, kRowDeleted, 1, SQLITE_UTF8, new MarksStateHolder(m_state), markedRowDeleted,
                                   nullptr, nullptr, releaseMarksState);
    if (registered != SQLITE_OK) return; // no marks then: every record is merged in full
    try {
        for (const QString &statement : statements) connection.execute(statement);
    } catch (const DatabaseError &) {
        return; // the same
    }
    sqlite3_update_hook(handle, markedRowWritten, m_state.get());
    m_state->watched = handle;
}

bool LedgerMergeMarks::holds(qint64 rowId, quint64 fingerprint) const {
    if (!m_state->watched || fingerprint == 0) return false;
    const auto found = m_state->marks.constFind(rowId);
    return found != m_state->marks.constEnd() && *found == fingerprint;
}

void LedgerMergeMarks::mark(qint64 rowId, quint64 fingerprint) {
    if (m_state->watched && fingerprint != 0) m_state->marks.insert(rowId, fingerprint);
}

void LedgerMergeMarks::forgetAll() { m_state->marks.clear(); }

LedgerMergeMarks::MergeWriting LedgerMergeMarks::mergeWriting() { return MergeWriting(m_state.get()); }

LedgerMergeMarks::MergeWriting::MergeWriting(LedgerMergeMarksState *state) : m_state(state) {
    m_state->mergeWriting = true;
}

LedgerMergeMarks::MergeWriting::~MergeWriting() { m_state->mergeWriting = false; }
