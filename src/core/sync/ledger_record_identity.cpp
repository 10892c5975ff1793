/*
 * Maps server ledger records to local rows through two hashes that mirror each other, storing a
 * pair only where row id and local id differ. Lookups try the stored pair, then fall back to the
 * row numbered as the local id; place() and forgetRow() change both hashes together, and assign()
 * also marks the row as merged from the server.
 */
#include "core/sync/ledger_record_identity.h"

#include "core/database/app_database.h"

LedgerRecordIdentity::LedgerRecordIdentity(AppDatabase *database) : QObject(database), m_database(database) {}

LedgerRecordIdentity &LedgerRecordIdentity::of(AppDatabase *database) {
    auto *existing = database->findChild<LedgerRecordIdentity *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LedgerRecordIdentity(database);
}

std::optional<qint64> LedgerRecordIdentity::rowFor(qint64 localId, const QString &counterpartyHash,
                                                   const RowCheck &rowExists) {
    const Key key(localId, counterpartyHash);
    const auto stored = m_rowByKey.constFind(key);
    if (stored != m_rowByKey.constEnd()) {
        const qint64 rowId = *stored;
        if (rowExists(rowId, counterpartyHash)) return rowId;
        // Drops the row's marks along with its pair; the search then goes on with the row numbered
        // as the local id.
        forgetRow(rowId);
    }
    // A row whose id is the local id holds the record, unless it is known to hold another.
    if (m_keyByRow.contains(localId)) return std::nullopt;
    if (rowExists(localId, counterpartyHash)) return localId;
    return std::nullopt;
}

std::optional<qint64> LedgerRecordIdentity::heldRow(qint64 localId, const QString &counterpartyHash) const {
    const auto stored = m_rowByKey.constFind(Key(localId, counterpartyHash));
    if (stored != m_rowByKey.constEnd()) return *stored;
    if (m_keyByRow.contains(localId)) return std::nullopt;
    return localId;
}

QCoro::Task<std::optional<qint64>> LedgerRecordIdentity::findRow(qint64 localId, QString counterpartyHash) {
    AppDatabase *database = m_database;
    auto exists = [database](qint64 rowId, const QString &hash) {
        auto &t = database->localTransactions();
        return t.count(t.id.equals(rowId) && t.counterpartyHash.equals(hash)) > 0;
    };
    co_return rowFor(localId, counterpartyHash, exists);
}

qint64 LedgerRecordIdentity::serverLocalIdOf(qint64 rowId) const {
    const auto stored = m_keyByRow.constFind(rowId);
    return stored == m_keyByRow.constEnd() ? rowId : stored->first;
}

void LedgerRecordIdentity::assign(qint64 rowId, qint64 localId, const QString &counterpartyHash) {
    place(rowId, localId, counterpartyHash);
    m_fromServer.insert(rowId);
}

void LedgerRecordIdentity::place(qint64 rowId, qint64 localId, const QString &counterpartyHash) {
    const Key key(localId, counterpartyHash);
    if (const auto old = m_keyByRow.constFind(rowId); old != m_keyByRow.constEnd() && *old != key) {
        // Removed first, since `old` points into m_keyByRow and the next line ends its entry.
        m_rowByKey.remove(*old);
        m_keyByRow.remove(rowId);
    }
    // The record moves here from another row. With (7, "b") stored in row 12, placing it in row 15
    // drops 12's pair and stores 15's; placing it in row 7 stores nothing, as the fallback finds
    // it there.
    if (const auto other = m_rowByKey.constFind(key); other != m_rowByKey.constEnd() && *other != rowId) {
        m_keyByRow.remove(*other);
        m_rowByKey.remove(key);
    }
    if (rowId != localId) {
        m_rowByKey.insert(key, rowId);
        m_keyByRow.insert(rowId, key);
    }
}

void LedgerRecordIdentity::forgetRow(qint64 rowId) {
    if (const auto old = m_keyByRow.constFind(rowId); old != m_keyByRow.constEnd()) {
        m_rowByKey.remove(*old);
        m_keyByRow.remove(rowId);
    }
    m_fromServer.remove(rowId);
    // Without this, a later row given the same id would seem written already.
    m_writtenAt.remove(rowId);
}
