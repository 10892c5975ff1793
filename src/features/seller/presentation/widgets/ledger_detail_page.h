#pragma once

#include "core/domain/ledger_models.h"
#include "core/errors/user_text_attempt.h"
#include "shared/widgets/action_busy_mixin.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QScrollArea;
class TransactionRepository;

// What the ledger's detail pages (a transaction's, an installment's) share: the first read
// behind a skeleton, a read again on a pull or a change of the sync generation, a failed
// re-read that keeps the last value on screen, and the centred text (nothing found, or the
// read's failure) while there is nothing to show. A page says how it reads and shows its
// value; the base decides when.
class LedgerDetailPage : public QWidget, public ActionBusyMixin {
    Q_OBJECT
public:
    using RepoSource = std::function<std::shared_ptr<TransactionRepository>()>;

    // Reads the page's value again and rebuilds the page (the last one stays on screen meanwhile).
    virtual QCoro::Task<void> reload() = 0;
    // The pull-to-refresh: the shown transaction's scope is refreshed, then the page reads again.
    QCoro::Task<void> refresh();
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // Rebuilt after a read.
    void rebuilt();

protected:
    LedgerDetailPage(RepoSource repo, QWidget *parent);

    // The registry the refresh and the sync generation work on.
    virtual ProviderContainer *registry() const = 0;
    // The transaction whose scope a refresh brings up to date, when one is shown.
    virtual std::optional<Transaction> refreshedTransaction() const = 0;
    // Rebuilds the page from what it holds (its value, or the skeleton, or emptyText()).
    virtual void rebuild() = 0;

    // Shows the skeleton, starts the first read (`context` names it in failure reports) and
    // reads again on each sync generation; the page's constructor calls it last.
    void startReading(const QString &context);
    // A pull on `scroll` refreshes the page.
    void followPulls(QScrollArea *scroll);
    // The signed-in account's repository; none without one.
    std::shared_ptr<TransactionRepository> repository() const;
    bool hasReadOnce() const { return m_readOnce; }
    // The centred text while nothing is shown: the last read's failure, else `notFound`.
    QString emptyText(const QString &notFound) const { return m_error.isEmpty() ? notFound : m_error; }

    // Runs `action` under `key`; when it throws, a snack bar shows its text (`describe`'s for
    // a std::exception, else `fallback`). True when the action ran and succeeded.
    QCoro::Task<bool> runShowingFailure(QString key, std::function<QCoro::Task<void>()> action,
                                        ErrorTextMapper describe, QString fallback = QString());

    // Waits for `reading` and keeps what it read through `keep` (a successful read replaces
    // the value, a failed one leaves it), then rebuilds. The reading task must take what it
    // needs by value: the page may be gone when it ends.
    template<typename T, typename Page>
    QCoro::Task<void> readAndShow(QCoro::Task<T> reading, void (Page::*keep)(T)) {
        QPointer<LedgerDetailPage> self(this);
        m_loading = true;
        QCoro::Task<UserAttempt<T>> trying = tryForUserText(std::move(reading));
        UserAttempt<T> read = co_await std::move(trying);
        if (!self) co_return;
        m_loading = false;
        m_readOnce = true;
        m_error = read.failure;
        if (read.value) (static_cast<Page *>(this)->*keep)(std::move(*read.value));
        rebuild();
    }

private:
    RepoSource m_repo;
    bool m_loading = false;
    bool m_readOnce = false;
    QString m_error;
};
