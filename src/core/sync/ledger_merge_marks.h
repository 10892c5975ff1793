#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

class AppDatabase;
class Database;
struct LedgerMergeMarksState;

// Which local transaction rows still hold just what the ledger merge last wrote into them
// (or found already there) from one server record, by that record's fingerprint.
//
// Any other write to such a row forgets its mark, whoever writes and however: the
// connection's update hook tells of inserts and updates, triggers of deletions. Another
// write to an installment or a payment forgets every mark (the hook does not see whose it
// is), a deletion only its transaction's. A record that comes again with the fingerprint its
// row is marked with is therefore merged already, and the merge passes over it without
// reading its rows back. The connection's update hook is the marks' own.
//
// One set lives with each database (a child of it) and, like the database, only for the life
// of the process.
class LedgerMergeMarks : public QObject {
    Q_OBJECT
public:
    static LedgerMergeMarks &of(AppDatabase *database);
    ~LedgerMergeMarks() override;

    // Makes sure the hook and the triggers watch the database's connection; until they do (a
    // connection not watched yet, triggers that went with a rolled-back transaction, a hook
    // someone else set), no row is marked.
    // Call it in a transaction body, before any holds() whose answer the merge relies on.
    void watch(Database &connection);

    // Whether `rowId` holds what the merge wrote from a record of that fingerprint.
    bool holds(qint64 rowId, quint64 fingerprint) const;
    // Marks `rowId` as merged from the record of that fingerprint (the merge's own writes
    // only, inside a MergeWriting).
    void mark(qint64 rowId, quint64 fingerprint);
    // Forgets every mark (after a merge's transaction failed: what it marked may not be there).
    void forgetAll();

    // While one lives, inserts and updates of the watched tables are the merge's own and leave
    // marks as they are; the merge marks what it wrote itself. Only for the synchronous body
    // of a merge's transaction.
    class MergeWriting {
    public:
        ~MergeWriting();
        MergeWriting(const MergeWriting &) = delete;
        MergeWriting &operator=(const MergeWriting &) = delete;

    private:
        friend class LedgerMergeMarks;
        explicit MergeWriting(LedgerMergeMarksState *state);
        LedgerMergeMarksState *m_state;
    };
    [[nodiscard]] MergeWriting mergeWriting();

private:
    explicit LedgerMergeMarks(AppDatabase *database);

    AppDatabase *m_database;
    std::shared_ptr<LedgerMergeMarksState> m_state;
};
