#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppDatabase;

// Which local transaction row holds which server ledger record.
//
// The server knows a record by (local id, counterparty hash); the local id is the creating
// device's own row id, so two counterparties may send the same one. A merged row takes the
// local id as its row id when that id is free; otherwise the database gives it another id
// and this map remembers the pair. Row ids stay private to the database: callers that
// address the server go through serverLocalIdOf(), callers that start from a server
// record go through rowFor().
//
// The map also remembers which rows came from the server, so that a local row that was
// never pushed is told apart from a server record the server no longer lists.
//
// One map lives with each database (it is a child of it) and, like the database, only for
// the life of the process.
class LedgerRecordIdentity : public QObject {
    Q_OBJECT
public:
    using Key = QPair<qint64, QString>; // (server local id, counterparty hash)
    // Whether a row with that id exists and belongs to that counterparty.
    using RowCheck = std::function<bool(qint64 rowId, const QString &counterpartyHash)>;

    static LedgerRecordIdentity &of(AppDatabase *database);

    // The row that holds (localId, counterpartyHash), or none. `rowExists` checks a
    // candidate row; a remembered pair whose row is gone is forgotten.
    std::optional<qint64> rowFor(qint64 localId, const QString &counterpartyHash, const RowCheck &rowExists);
    // The row rowFor() looks at first, with nothing checked or forgotten: the remembered
    // one, else the one whose id is the local id unless that row holds another record.
    std::optional<qint64> heldRow(qint64 localId, const QString &counterpartyHash) const;
    // The same as rowFor, checking rows in the database.
    QCoro::Task<std::optional<qint64>> findRow(qint64 localId, QString counterpartyHash);
    // The local id under which the server knows the row (its own id unless stored elsewhere).
    qint64 serverLocalIdOf(qint64 rowId) const;

    // Records that `rowId` now holds the server record (localId, counterpartyHash), merged
    // from the server's list.
    void assign(qint64 rowId, qint64 localId, const QString &counterpartyHash);
    // Records that `rowId` holds the record (localId, counterpartyHash), written from elsewhere
    // than the server's list (a signed dossier): placed, not counted as merged.
    void place(qint64 rowId, qint64 localId, const QString &counterpartyHash);
    // Whether the row was last merged from the server's list.
    bool cameFromServer(qint64 rowId) const { return m_fromServer.contains(rowId); }
    // Forgets everything about a deleted row.
    void forgetRow(qint64 rowId);

    // Local writes are counted so that a list fetched from the server can be told apart from
    // rows written after its fetch began. writeMark() is the count so far; noteLocalWrite()
    // records that a row was just written or pushed.
    quint64 writeMark() const { return m_writeMark; }
    void noteLocalWrite(qint64 rowId) { m_writtenAt.insert(rowId, ++m_writeMark); }
    // Whether the row was written or pushed after `mark` was taken.
    bool writtenSince(qint64 rowId, quint64 mark) const { return m_writtenAt.value(rowId, 0) > mark; }

private:
    explicit LedgerRecordIdentity(AppDatabase *database);

    AppDatabase *m_database;
    QHash<Key, qint64> m_rowByKey; // only rows whose id differs from their local id
    QHash<qint64, Key> m_keyByRow; // the same pairs, by row
    QSet<qint64> m_fromServer;
    quint64 m_writeMark = 0;
    QHash<qint64, quint64> m_writtenAt; // by row: the mark of its latest local write
};
