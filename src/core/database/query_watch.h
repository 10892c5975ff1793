#pragma once

#include "core/database/table_schema.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

class AppDatabase;

// Calls `onCommit` with the changed tables after every commit on `db` that changed rows,
// until `context` (or the database) is destroyed.
QMetaObject::Connection connectToCommits(AppDatabase *db, QObject *context, std::function<void(DbTables)> onCommit);

// A query result that follows the database: listen() delivers the current result at
// once, then the query's new result after every commit that touched one of its tables.
template<typename T>
class QueryWatch {
public:
    using Query = std::function<T()>;
    using OnData = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;

    QueryWatch(AppDatabase *db, DbTables tables, Query query) : m_db(db), m_tables(tables), m_query(std::move(query)) {}

    AppDatabase *database() const { return m_db; }
    DbTables tables() const { return m_tables; }

    // Runs the query now.
    T current() const { return m_query(); }
    // The first emission: the current result.
    QCoro::Task<T> first() const { return runQuery(m_query); }

    // Delivers the current result synchronously, then every new one, to `context`. A
    // failing query delivers its error to `onError` in place of that result; the next
    // commit runs it again. Disconnect the returned connection (or destroy `context`) to stop.
    QMetaObject::Connection listen(QObject *context, OnData onData, OnError onError = {}) const {
        auto deliver = [query = m_query, onData = std::move(onData), onError = std::move(onError)]() {
            std::optional<T> result;
            try {
                result.emplace(query());
            } catch (...) {
                if (onError) onError(std::current_exception());
                return;
            }
            onData(*result);
        };
        deliver();
        const DbTables watched = m_tables;
        return connectToCommits(m_db, context, [watched, deliver](DbTables changed) {
            if (changed & watched) deliver();
        });
    }

    // The same watch with every result passed through `f`.
    template<typename F>
    auto map(F f) const -> QueryWatch<std::invoke_result_t<F, const T &>> {
        using U = std::invoke_result_t<F, const T &>;
        return QueryWatch<U>(m_db, m_tables, [query = m_query, f = std::move(f)]() -> U { return f(query()); });
    }

private:
    static QCoro::Task<T> runQuery(Query query) { co_return query(); }

    AppDatabase *m_db;
    DbTables m_tables;
    Query m_query;
};
