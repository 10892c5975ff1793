#pragma once

#include "core/account/account_work.h"
#include "core/providers/form_notifier.h"
#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QuickTransactionApi;

// A row of the list or of organize mode: a folder or a record.
using QuickNode = std::variant<QuickFolder, QuickTransaction>;

// What the quick record list shows: every folder and reminder of the user, the open folder's
// records loaded so far, the paging, organize mode's rows and the busy flags.
struct QuickTransactionListState {
    QList<QuickTransaction> items;
    QList<QuickFolder> folders;
    QList<QuickReminder> reminders;
    // Organize mode's rows in their current order (empty outside it).
    QList<QuickNode> nodeOrder;
    // The open folder; none is the root.
    std::optional<qint64> currentFolderId;
    int page = 1;
    bool hasMore = true;
    bool loading = true;
    bool loadingMore = false;
    bool organizing = false;
    bool savingOrder = false;
    // The text of the last failed first-page load.
    std::optional<QString> error;

    // The folders directly inside the open folder.
    QList<QuickFolder> visibleFolders() const;
    // The folders from the root's child down to the open folder.
    QList<QuickFolder> breadcrumb() const;
    // The names of a record's folder path joined by " / "; none outside every folder or when
    // its folder is unknown.
    std::optional<QString> folderPathLabel(std::optional<qint64> folderId) const;
    // The first reminder of the record, if any.
    std::optional<QuickReminder> reminderFor(qint64 localId) const;
    // The visible folders and the loaded records in the list's order.
    QList<QuickNode> sortedNodes() const;
    // The folder the list asks the server for: the open one, 0 at the root.
    qint64 listFolderArgument() const { return currentFolderId.value_or(0); }

    bool operator==(const QuickTransactionListState &) const = default;
};

// The order of folders and records: by sort order, a folder before a record on a tie, folders
// by name, records newest first and then by the larger local id.
bool quickNodeBefore(const QuickNode &a, const QuickNode &b);

// The quick record list's flow: the loads of folders, reminders and pages, the open folder,
// organize mode and its saves, and the record and folder actions once the user has answered
// their dialogs. The list belongs to the account active when it started: its requests carry
// that account, and answers that arrive after a switch, after the page was left or opened
// again, or (for pages) after another folder was opened are dropped.
class QuickTransactionListNotifier : public FormNotifier<QuickTransactionListState> {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;
    static constexpr int kPageSize = 10;
    static constexpr int kOrganizePageSize = 100;
    static constexpr int kOrganizeMax = 500;

    explicit QuickTransactionListNotifier(ApiSource api, QObject *parent = nullptr);

    // A fresh list for the account active now (the page opening); anything still running from
    // before gives way.
    void start();
    // The page is gone: answers still to come change nothing.
    void dispose();

    // Folders, reminders and the first page, side by side.
    QCoro::Task<void> reload();
    QCoro::Task<void> loadFirstPage();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> loadFolders();
    QCoro::Task<void> loadReminders();
    // Opens a folder (none: the root) and reads its first page.
    QCoro::Task<void> openFolder(std::optional<qint64> folderId);
    // Enters organize mode once the whole open folder is read, or leaves it and reloads.
    QCoro::Task<void> toggleOrganize();
    // Moves a row of organize mode (the drop index counts the dragged row) and saves the order.
    QCoro::Task<void> reorder(int oldIndex, int newIndex);

    // The actions, after their dialogs were answered.
    QCoro::Task<void> deleteRecord(QuickTransaction record);
    QCoro::Task<void> sendSms(QuickTransaction record, QString message);
    QCoro::Task<void> createFolder(QString name);
    QCoro::Task<void> renameFolder(QuickFolder folder, QString name);
    QCoro::Task<void> deleteFolder(QuickFolder folder);
    // The reminder sheet's answer for a record whose reminder was `reminder` when the sheet
    // opened: removes an active reminder, or sets the time (creating or moving it).
    QCoro::Task<void> saveReminder(QuickTransaction record, std::optional<QuickReminder> reminder, bool remove,
                                   std::optional<QDateTime> remindAt, QString message);

Q_SIGNALS:
    // A one-off message for the user.
    void notice(const QString &message);

private:
    static QCoro::Task<void> firstPageFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> moreFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> foldersFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> remindersFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> reloadFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> organizeFlow(QPointer<QuickTransactionListNotifier> self);
    static QCoro::Task<void> reorderFlow(QPointer<QuickTransactionListNotifier> self, int oldIndex, int newIndex);
    static QCoro::Task<void> deleteRecordFlow(QPointer<QuickTransactionListNotifier> self, QuickTransaction record);
    static QCoro::Task<void> smsFlow(QPointer<QuickTransactionListNotifier> self, QuickTransaction record,
                                     QString message);
    static QCoro::Task<void> createFolderFlow(QPointer<QuickTransactionListNotifier> self, QString name);
    static QCoro::Task<void> renameFolderFlow(QPointer<QuickTransactionListNotifier> self, QuickFolder folder,
                                              QString name);
    static QCoro::Task<void> deleteFolderFlow(QPointer<QuickTransactionListNotifier> self, QuickFolder folder);
    static QCoro::Task<void> reminderFlow(QPointer<QuickTransactionListNotifier> self, QuickTransaction record,
                                          std::optional<QuickReminder> reminder, bool remove,
                                          std::optional<QDateTime> remindAt, QString message);

    // The client for one request, bound to the list's account.
    std::shared_ptr<QuickTransactionApi> api() const;
    // Still the same page of the same account.
    bool live(int generation) const;
    void tell(int generation, const QString &message);

    ApiSource m_api;
    AccountWork m_work{QString()};
    // Raised by every first-page load; an older page answer is dropped.
    quint64 m_listGeneration = 0;
};
