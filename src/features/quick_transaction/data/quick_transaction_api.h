#pragma once

#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountWork;
class HttpClient;

// The one client of the quick records on the server: records, folders, their order,
// reminders, direct SMS and the AI expense analysis. It keeps no state; failures reach the
// caller as the shared client's errors, and an answer without its object as StateError.
class QuickTransactionApi {
public:
    explicit QuickTransactionApi(std::shared_ptr<HttpClient> dio);

    // The same client with every request bound to the account of `work`.
    std::shared_ptr<QuickTransactionApi> boundTo(const AccountWork &work) const;

    // GET /api/v1/sync/manual/transactions with "page", "page_size", "folder_id" (when given;
    // 0 asks for records in no folder) and "q" (trimmed, when not empty).
    QCoro::Task<QuickTransactionPage> list(int page, int pageSize, std::optional<qint64> folderId = std::nullopt,
                                           QString search = {});
    // Creates the record, or replaces the one with the same localId.
    QCoro::Task<QuickTransaction> save(QuickTransaction record);
    QCoro::Task<void> remove(qint64 localId);
    // The message is clamped to 64 code points; a blank one lets the server write the text.
    QCoro::Task<void> sendSms(qint64 localId, QString message);

    QCoro::Task<QList<QuickFolder>> listFolders(QString search = {});
    QCoro::Task<QuickFolder> createFolder(QString name, std::optional<qint64> parentId);
    QCoro::Task<QuickFolder> updateFolder(qint64 id, QString name, std::optional<qint64> parentId);
    QCoro::Task<void> deleteFolder(qint64 id);
    // The complete new order of one folder's content (null: the top level).
    QCoro::Task<void> reorder(QList<QuickOrderEntry> items, std::optional<qint64> parentId);

    QCoro::Task<QList<QuickReminder>> listReminders();
    QCoro::Task<QuickReminder> upsertReminder(qint64 localId, QString message, QDateTime remindAt);
    QCoro::Task<void> deleteReminder(qint64 id);

    QCoro::Task<QuickTransactionAIAnalysis> analyzeExpenses();

private:
    std::shared_ptr<HttpClient> m_dio;
};
