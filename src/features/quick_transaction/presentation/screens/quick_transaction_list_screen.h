#pragma once

#include "features/quick_transaction/domain/quick_folder_tree.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class CompactIconButton;
class TextActionButton;
class GlassFloatingActionButton;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QuickTransactionApi;
class ReorderableList;

// A row of the list or of organize mode: a folder or a record.
using QuickNode = std::variant<QuickFolder, QuickTransaction>;

// The home of quick records: the folders of the open folder and its records page by page,
// a breadcrumb back to the root, organize mode to reorder folders and records, and the
// record and folder actions. Everything shown is read from the server.
class QuickTransactionListScreen : public QWidget {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;
    static constexpr int kPageSize = 10;
    static constexpr int kOrganizePageSize = 100;
    static constexpr int kOrganizeMax = 500;

    QuickTransactionListScreen(ApiSource api, bool embedded, QWidget *parent = nullptr);
    ~QuickTransactionListScreen() override;

    // Folders, reminders and the first page, together.
    QCoro::Task<void> reload();
    QCoro::Task<void> loadFirstPage();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> loadFolders();
    QCoro::Task<void> loadReminders();
    void openFolder(const QuickFolder &folder);
    void goToBreadcrumb(std::optional<qint64> id);
    QCoro::Task<void> toggleOrganize();
    QCoro::Task<void> onReorder(int oldIndex, int newIndex);

    // Record and folder actions (each asks first where it must).
    QCoro::Task<void> deleteRecord(QuickTransaction record);
    QCoro::Task<void> sendSms(QuickTransaction record);
    QCoro::Task<void> createFolder();
    QCoro::Task<void> renameFolder(QuickFolder folder);
    QCoro::Task<void> deleteFolder(QuickFolder folder);
    // Opens the form over the list; the list reloads when it closes.
    void openForm(std::optional<QuickTransaction> existing = std::nullopt);
    // The record card's reminder action: the reminder sheet, then the reminder's creation,
    // move or deletion, and the reminders read again.
    QCoro::Task<void> editReminder(QuickTransaction record);

    const QList<QuickTransaction> &items() const { return m_items; }
    const QList<QuickFolder> &folders() const { return m_folders; }
    const QList<QuickNode> &nodeOrder() const { return m_nodeOrder; }
    std::optional<qint64> currentFolderId() const { return m_currentFolderId; }
    QList<QuickFolder> visibleFolders() const;
    QList<QuickFolder> breadcrumb() const { return folderPath(m_folders, m_currentFolderId); }
    std::optional<QString> folderPathLabel(std::optional<qint64> folderId) const;
    std::optional<QuickReminder> reminderFor(qint64 localId) const;
    static bool compareNodes(const QuickNode &a, const QuickNode &b);
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isOrganizing() const { return m_organizing; }
    bool isSavingOrder() const { return m_savingOrder; }
    std::optional<QString> error() const { return m_error; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QuickTransactionFormScreen *form() const { return m_form; }
    PullToRefresh *pullToRefresh() const { return m_refresh; }
    GlassFloatingActionButton *addButton() const { return m_add; }
    CompactIconButton *organizeToggle() const { return m_organizeToggle; }
    // The list of organize mode (null outside it).
    ReorderableList *reorderList() const;
    // The record card or folder tile shown for a node (objectName "transaction-" + id or "folder-" + id).
    QWidget *rowFor(const QString &key) const;

private:
    static QCoro::Task<void> firstPageFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> moreFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> foldersFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> remindersFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> organizeFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> reorderFlow(QPointer<QuickTransactionListScreen> self, int oldIndex, int newIndex);
    static QCoro::Task<void> deleteRecordFlow(QPointer<QuickTransactionListScreen> self, QuickTransaction record);
    static QCoro::Task<void> smsFlow(QPointer<QuickTransactionListScreen> self, QuickTransaction record);
    static QCoro::Task<void> createFolderFlow(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> renameFolderFlow(QPointer<QuickTransactionListScreen> self, QuickFolder folder);
    static QCoro::Task<void> deleteFolderFlow(QPointer<QuickTransactionListScreen> self, QuickFolder folder);
    static QCoro::Task<void> openAIAnalysis(QPointer<QuickTransactionListScreen> self);
    static QCoro::Task<void> reminderFlow(QPointer<QuickTransactionListScreen> self, QuickTransaction record);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void onScroll();
    void openReport();
    void rebuild();
    void placeAddButton();
    void fitHeaderActions();
    QList<QWidget *> buildHeaderActions();
    QList<QPair<QWidget *, QString>> reorderRows();
    QString focusPath(QWidget *focused) const;
    static void restoreFocus(QWidget *body, const QString &key);
    QWidget *buildFolderTile(const QuickFolder &folder);
    QWidget *buildRecordCard(const QuickTransaction &record);
    QList<QuickNode> sortedNodes() const;
    std::optional<qint64> listFolderArgument() const;

    ApiSource m_api;
    bool m_embedded;
    QList<QuickTransaction> m_items;
    QList<QuickFolder> m_folders;
    QList<QuickReminder> m_reminders;
    QList<QuickNode> m_nodeOrder;
    std::optional<qint64> m_currentFolderId;
    int m_page = 1;
    bool m_hasMore = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_organizing = false;
    bool m_savingOrder = false;
    std::optional<QString> m_error;
    quint64 m_listGeneration = 0; // bumped by every first-page load; older answers are dropped

    QStackedLayout *m_stack = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_top = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QuickTransactionFormScreen> m_form;
    QList<QWidget *> m_organizeDisabled;
    CompactIconButton *m_organizeToggle = nullptr;
    TextActionButton *m_reportAction = nullptr;
    GlassFloatingActionButton *m_add = nullptr;
    PullToRefresh *m_refresh = nullptr;
    QPointer<ReorderableList> m_reorder;
};
