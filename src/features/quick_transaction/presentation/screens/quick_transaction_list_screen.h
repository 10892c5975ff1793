#pragma once

#include "features/quick_transaction/domain/quick_folder_tree.h"
#include "features/quick_transaction/presentation/providers/quick_transaction_list.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CompactIconButton;
class TextActionButton;
class GlassFloatingActionButton;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QuickTransactionApi;
class ReorderableList;

// The home of quick records: the folders of the open folder and its records page by page,
// a breadcrumb back to the root, organize mode to reorder folders and records, and the
// record and folder actions. Everything shown is read from the server by the list's state
// holder; the page asks the dialogs' questions and renders the holder's state.
class QuickTransactionListScreen : public QWidget {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;
    static constexpr int kPageSize = QuickTransactionListNotifier::kPageSize;
    static constexpr int kOrganizePageSize = QuickTransactionListNotifier::kOrganizePageSize;
    static constexpr int kOrganizeMax = QuickTransactionListNotifier::kOrganizeMax;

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

    const QuickTransactionListState &listState() const { return m_list->state(); }
    QuickTransactionListNotifier *list() const { return m_list.get(); }
    const QList<QuickTransaction> &items() const { return listState().items; }
    const QList<QuickFolder> &folders() const { return listState().folders; }
    const QList<QuickNode> &nodeOrder() const { return listState().nodeOrder; }
    std::optional<qint64> currentFolderId() const { return listState().currentFolderId; }
    QList<QuickFolder> visibleFolders() const { return listState().visibleFolders(); }
    QList<QuickFolder> breadcrumb() const { return listState().breadcrumb(); }
    std::optional<QString> folderPathLabel(std::optional<qint64> folderId) const {
        return listState().folderPathLabel(folderId);
    }
    std::optional<QuickReminder> reminderFor(qint64 localId) const { return listState().reminderFor(localId); }
    static bool compareNodes(const QuickNode &a, const QuickNode &b) { return quickNodeBefore(a, b); }
    int page() const { return listState().page; }
    bool hasMore() const { return listState().hasMore; }
    bool isLoading() const { return listState().loading; }
    bool isLoadingMore() const { return listState().loadingMore; }
    bool isOrganizing() const { return listState().organizing; }
    bool isSavingOrder() const { return listState().savingOrder; }
    std::optional<QString> error() const { return listState().error; }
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
    // Renders the holder's state when what it shows has changed.
    void render();
    void rebuild();
    void placeAddButton();
    void fitHeaderActions();
    QList<QWidget *> buildHeaderActions();
    QList<QPair<QWidget *, QString>> reorderRows();
    QString focusPath(QWidget *focused) const;
    static void restoreFocus(QWidget *body, const QString &key);
    QWidget *buildFolderTile(const QuickFolder &folder);
    QWidget *buildRecordCard(const QuickTransaction &record);

    ApiSource m_api;
    bool m_embedded;
    std::shared_ptr<QuickTransactionListNotifier> m_list;
    // The state last rendered (a further page's busy flag aside: it shows nothing).
    std::optional<QuickTransactionListState> m_rendered;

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
