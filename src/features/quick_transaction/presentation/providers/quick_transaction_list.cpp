/*
 * Drives the quick transaction list: paging records of the open folder, loading folders and
 * reminders, and carrying out edits, messages and manual ordering. The public methods hand a
 * QPointer to a static coroutine, which checks after its awaits that the notifier still exists and
 * that its work is still current. start() comes first, because it takes the account work that
 * api() binds requests to and live() tests. Two counters guard against late answers: m_generation
 * covers the whole session, while m_listGeneration changes with each first-page load, so a slow
 * answer for one folder can't fill another. Failures end up either in the state's error, in a
 * notice, or, for folders and reminders, leave the old list standing.
 */
#include "features/quick_transaction/presentation/providers/quick_transaction_list.h"

#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/validation/app_text_limits.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "features/quick_transaction/domain/quick_folder_tree.h"
#include "features/quick_transaction/presentation/quick_texts.h"

#include <QSet>

#include <algorithm>

namespace {

bool quickNodeIsFolder(const QuickNode &node) { return std::holds_alternative<QuickFolder>(node); }

// std::get throws when the variant holds the other type, so the kind is tested before either
// member is read.
int quickNodeSortOrder(const QuickNode &node) {
    return quickNodeIsFolder(node) ? std::get<QuickFolder>(node).sortOrder : std::get<QuickTransaction>(node).sortOrder;
}

} // namespace

// Orders by sortOrder first, so positions set by hand win. On a tie folders come before records,
// folders go by name, and records go newest first with the higher localId breaking equal dates: of
// two records on the same date, 12 comes before 9. Two folders equal in order and name count as
// equal, and the stable sorts keep them as they were.
bool quickNodeBefore(const QuickNode &a, const QuickNode &b) {
    if (quickNodeSortOrder(a) != quickNodeSortOrder(b)) return quickNodeSortOrder(a) < quickNodeSortOrder(b);
    if (quickNodeIsFolder(a) != quickNodeIsFolder(b)) return quickNodeIsFolder(a);
    // The kinds are equal from here on, so testing a is enough for reading both nodes.
    if (quickNodeIsFolder(a))
        return QStringView(std::get<QuickFolder>(a).name).compare(QStringView(std::get<QuickFolder>(b).name)) < 0;
    const QuickTransaction &x = std::get<QuickTransaction>(a), &y = std::get<QuickTransaction>(b);
    if (x.transactionDate != y.transactionDate) return x.transactionDate > y.transactionDate;
    return x.localId > y.localId;
}

// Direct children only, not deeper descendants. At the root currentFolderId is empty and matches
// folders whose parentId is empty too.
QList<QuickFolder> QuickTransactionListState::visibleFolders() const {
    QList<QuickFolder> out;
    for (const QuickFolder &folder : folders)
        if (folder.parentId == currentFolderId) out.append(folder);
    return out;
}

QList<QuickFolder> QuickTransactionListState::breadcrumb() const { return folderPath(folders, currentFolderId); }

// Gives nothing both for a record without a folder and for an id whose path comes back empty, so
// callers have one case to handle.
std::optional<QString> QuickTransactionListState::folderPathLabel(std::optional<qint64> folderId) const {
    if (!folderId) return std::nullopt;
    const QList<QuickFolder> path = folderPath(folders, folderId);
    if (path.isEmpty()) return std::nullopt;
    QStringList names;
    for (const QuickFolder &folder : path) names.append(folder.name);
    return names.join(QStringLiteral(" / "));
}

// The first match is returned, so if the list held several reminders for a record, their order
// would decide.
std::optional<QuickReminder> QuickTransactionListState::reminderFor(qint64 localId) const {
    for (const QuickReminder &reminder : reminders)
        if (reminder.localId == localId) return reminder;
    return std::nullopt;
}

// Sorts the records loaded so far, not the whole folder. A later page can therefore place its
// records between rows already shown.
QList<QuickNode> QuickTransactionListState::sortedNodes() const {
    QList<QuickNode> nodes;
    for (const QuickFolder &folder : visibleFolders()) nodes.append(folder);
    for (const QuickTransaction &record : items) nodes.append(record);
    std::stable_sort(nodes.begin(), nodes.end(), quickNodeBefore);
    return nodes;
}

QuickTransactionListNotifier::QuickTransactionListNotifier(ApiSource api, QObject *parent)
    : FormNotifier(QuickTransactionListState{}, parent), m_api(std::move(api)) {}

// Raising the counters makes flows from before this call drop their answers, so they can't write
// into the fresh state set below.
void QuickTransactionListNotifier::start() {
    ++m_generation;
    ++m_listGeneration;
    m_work = AccountWork::ofActive();
    setState(QuickTransactionListState{});
}

// Requests already sent aren't cancelled here; their answers are ignored when they arrive, because
// the captured generation no longer matches.
void QuickTransactionListNotifier::dispose() {
    ++m_generation;
    ++m_listGeneration;
}

// Throws instead of returning null, so the flows call it inside their try blocks and a missing API
// takes the same path as a failed request.
std::shared_ptr<QuickTransactionApi> QuickTransactionListNotifier::api() const {
    std::shared_ptr<QuickTransactionApi> shared = m_api ? m_api() : nullptr;
    if (!shared) throw StateError(QStringLiteral("quick_tx_unavailable"));
    return shared->boundTo(m_work);
}

// Both conditions are needed: the generation tells whether this notifier was restarted or
// disposed, and m_work whether the account work it was started for is still the current one.
bool QuickTransactionListNotifier::live(int generation) const { return current(generation) && m_work.isCurrent(); }

// Notices from outdated work are dropped, so a late failure doesn't show up in a later session.
void QuickTransactionListNotifier::tell(int generation, const QString &message) {
    if (live(generation)) Q_EMIT notice(message);
}

QCoro::Task<void> QuickTransactionListNotifier::reload() { return reloadFlow(QPointer(this)); }

// A QCoro::Task starts running when it is created, so all three requests are under way before the
// first co_await. Awaiting each call directly would run them one after another. Request failures
// are handled inside each flow, so one failing doesn't stop the others.
QCoro::Task<void> QuickTransactionListNotifier::reloadFlow(QPointer<QuickTransactionListNotifier> self) {
    QCoro::Task<void> folders = foldersFlow(self);
    QCoro::Task<void> reminders = remindersFlow(self);
    QCoro::Task<void> first = firstPageFlow(self);
    co_await folders;
    co_await reminders;
    co_await first;
}

QCoro::Task<void> QuickTransactionListNotifier::loadFirstPage() { return firstPageFlow(QPointer(this)); }
QCoro::Task<void> QuickTransactionListNotifier::loadMore() { return moreFlow(QPointer(this)); }
QCoro::Task<void> QuickTransactionListNotifier::loadFolders() { return foldersFlow(QPointer(this)); }
QCoro::Task<void> QuickTransactionListNotifier::loadReminders() { return remindersFlow(QPointer(this)); }

QCoro::Task<void> QuickTransactionListNotifier::openFolder(std::optional<qint64> folderId) {
    // The folder must change before the flow starts, because firstPageFlow reads the folder to ask
    // for from the state.
    update([&folderId](QuickTransactionListState &s) { s.currentFolderId = folderId; });
    return firstPageFlow(QPointer(this));
}

QCoro::Task<void> QuickTransactionListNotifier::firstPageFlow(QPointer<QuickTransactionListNotifier> self) {
    if (!self) co_return;
    const int generation = self->m_generation;
    // Taking a new number makes this load the owner of the list; an earlier load still waiting
    // finds a different number and leaves without touching the state.
    const quint64 listGeneration = ++self->m_listGeneration;
    self->update([](QuickTransactionListState &s) {
        s.loading = true;
        s.error.reset();
    });
    const qint64 folder = self->state().listFolderArgument();
    std::optional<QuickTransactionPage> page;
    std::exception_ptr failure;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        page = co_await api->list(1, kPageSize, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    // A later load (another folder opened meanwhile) owns the list now.
    if (!self || !self->live(generation) || self->m_listGeneration != listGeneration) co_return;
    // A load that was overtaken returns above without clearing loading, since the flag then
    // belongs to the newer load. On failure the items and page already shown stay, with the error
    // beside them.
    self->update([&](QuickTransactionListState &s) {
        s.loading = false;
        if (failure) {
            s.error = mutationErrorMessage(failure);
            return;
        }
        s.items = page->transactions;
        s.page = 1;
        s.hasMore = page->hasMore;
    });
}

// The page to ask for comes from the number of items held, not from s.page. If the page size were
// 20, 40 items would ask for page 3, but 37 left after three deletions give 37 / 20 + 1 = 2, so
// page 2 is read again and its known records are skipped.
QCoro::Task<void> QuickTransactionListNotifier::moreFlow(QPointer<QuickTransactionListNotifier> self) {
    if (!self) co_return;
    const QuickTransactionListState &now = self->state();
    // One page is fetched at a time, and none while the first page is loading, since that load is
    // about to replace the items this page would follow.
    if (now.loadingMore || !now.hasMore || now.loading) co_return;
    const int generation = self->m_generation;
    const quint64 listGeneration = self->m_listGeneration;
    // The next page starts after the records loaded so far; when some were deleted meanwhile
    // the server's pages have moved up, so the page holding that position is asked again and
    // what is already shown is skipped.
    const int pageNumber = int(now.items.size()) / kPageSize + 1;
    const qint64 folder = now.listFolderArgument();
    self->update([](QuickTransactionListState &s) { s.loadingMore = true; });
    std::optional<QuickTransactionPage> page;
    std::exception_ptr failure;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        page = co_await api->list(pageNumber, kPageSize, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the session is checked here, not the list number: loadingMore must be cleared even when
    // another folder was opened meanwhile, because firstPageFlow doesn't reset it and the guard
    // above would then block further pages.
    if (!self || !self->live(generation)) co_return;
    if (failure) {
        self->update([](QuickTransactionListState &s) { s.loadingMore = false; });
        self->tell(generation, mutationErrorMessage(failure));
        co_return;
    }
    // When the list was reloaded during the request, its records belong to the earlier list, so
    // they are dropped and just the flag is cleared.
    const bool sameList = self->m_listGeneration == listGeneration;
    self->update([&](QuickTransactionListState &s) {
        s.loadingMore = false;
        if (!sameList) return;
        // Records are matched by localId, so a page that overlaps what is shown adds only the new
        // ones.
        QSet<qint64> shown;
        for (const QuickTransaction &record : std::as_const(s.items)) shown.insert(record.localId);
        for (const QuickTransaction &record : std::as_const(page->transactions))
            if (!shown.contains(record.localId)) s.items.append(record);
        s.page = pageNumber;
        s.hasMore = page->hasMore;
    });
}

QCoro::Task<void> QuickTransactionListNotifier::foldersFlow(QPointer<QuickTransactionListNotifier> self) {
    if (!self) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        QList<QuickFolder> folders = co_await api->listFolders();
        // No list number is needed here: the folder list covers the whole tree and doesn't depend
        // on which folder is open.
        if (!self || !self->live(generation)) co_return;
        self->update([&folders](QuickTransactionListState &s) { s.folders = folders; });
    } catch (...) {
        // The previous list stays.
    }
}

QCoro::Task<void> QuickTransactionListNotifier::remindersFlow(QPointer<QuickTransactionListNotifier> self) {
    if (!self) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        QList<QuickReminder> reminders = co_await api->listReminders();
        if (!self || !self->live(generation)) co_return;
        self->update([&reminders](QuickTransactionListState &s) { s.reminders = reminders; });
    } catch (...) {
        // The previous list stays.
    }
}

QCoro::Task<void> QuickTransactionListNotifier::toggleOrganize() { return organizeFlow(QPointer(this)); }

// Switches organize mode on or off according to the current state. Switching on needs every record
// of the folder, because reorderFlow sends the complete order; the mode therefore starts only once
// all pages are read and the total is within kOrganizeMax.
QCoro::Task<void> QuickTransactionListNotifier::organizeFlow(QPointer<QuickTransactionListNotifier> self) {
    if (!self) co_return;
    if (self->state().organizing) {
        // The order on screen is dropped and read back from the server, because items and folders
        // weren't updated by the moves made in organize mode.
        self->update([](QuickTransactionListState &s) {
            s.organizing = false;
            s.nodeOrder.clear();
        });
        co_await reloadFlow(self);
        co_return;
    }
    const int generation = self->m_generation;
    const qint64 folder = self->state().listFolderArgument();
    QList<QuickTransaction> all;
    bool more = true;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        int pageNumber = 1;
        // The loop stops as soon as the limit is passed, so a very large folder isn't read to its
        // end. Using <= lets a folder with exactly kOrganizeMax records finish normally, with more
        // turning false.
        while (more && all.size() <= kOrganizeMax) {
            QuickTransactionPage page = co_await api->list(pageNumber++, kOrganizePageSize, folder);
            // Checked after each page, so a restart or disposal ends the reading early and not
            // after the last page.
            if (!self || !self->live(generation)) co_return;
            all += page.transactions;
            more = page.hasMore;
        }
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    if (more || all.size() > kOrganizeMax) {
        self->tell(generation, QuickTexts::organizeLimit);
        co_return;
    }
    QList<QuickNode> nodes;
    for (const QuickFolder &f : self->state().visibleFolders()) nodes.append(f);
    for (const QuickTransaction &record : std::as_const(all)) nodes.append(record);
    std::stable_sort(nodes.begin(), nodes.end(), quickNodeBefore);
    // Folders take up rows too, so the limit is tested again on the sum: records that fit alone
    // can exceed it together with the subfolders.
    if (nodes.size() > kOrganizeMax) {
        self->tell(generation, QuickTexts::organizeLimit);
        co_return;
    }
    // The order and the mode are set in one update, so no state appears with organizing on and the
    // rows still missing.
    self->update([&nodes](QuickTransactionListState &s) {
        s.nodeOrder = nodes;
        s.organizing = true;
    });
}

QCoro::Task<void> QuickTransactionListNotifier::reorder(int oldIndex, int newIndex) {
    return reorderFlow(QPointer(this), oldIndex, newIndex);
}

// Moves the row on screen first and saves afterwards. While savingOrder is set further moves are
// ignored, so two saves can't overlap and arrive in the wrong order.
QCoro::Task<void> QuickTransactionListNotifier::reorderFlow(QPointer<QuickTransactionListNotifier> self, int oldIndex,
                                                            int newIndex) {
    if (!self || self->state().savingOrder) co_return;
    const int generation = self->m_generation;
    const int rows = int(self->state().nodeOrder.size());
    // newIndex is a gap counted before the row is taken out, so moving down shifts it by one: in a
    // list of four, dragging row 1 to the end arrives as 4 and becomes 3. Moving up needs no
    // change.
    if (oldIndex < newIndex) newIndex -= 1;
    if (oldIndex < 0 || oldIndex >= rows) co_return;
    // The check above also guarantees at least one row, which clamp relies on: with none its upper
    // bound would be -1, below the lower one.
    newIndex = std::clamp(newIndex, 0, rows - 1);
    self->update([oldIndex, newIndex](QuickTransactionListState &s) {
        s.nodeOrder.move(oldIndex, newIndex);
        s.savingOrder = true;
    });
    // The whole order is sent, not just the moved row. Folder ids and record localIds are separate
    // numbers that may coincide, so each entry names its kind.
    QList<QuickOrderEntry> entries;
    for (const QuickNode &node : self->state().nodeOrder) {
        if (quickNodeIsFolder(node))
            entries.append({QStringLiteral("folder"), std::get<QuickFolder>(node).id});
        else
            entries.append({QStringLiteral("transaction"), std::get<QuickTransaction>(node).localId});
    }
    const std::optional<qint64> parent = self->state().currentFolderId;
    // The failure is remembered in a flag because the recovery has to await, which a catch handler
    // doesn't allow.
    bool failed = false;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        co_await api->reorder(entries, parent);
    } catch (...) {
        failed = true;
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
    }
    if (!self || !self->live(generation)) co_return;
    if (failed) {
        // Organize mode ends and the server's order is read again.
        self->update([](QuickTransactionListState &s) { s.savingOrder = false; });
        // With organizing still set, this call takes the branch that leaves the mode and reloads.
        // savingOrder is cleared first so the reload doesn't run with a save still shown as
        // pending.
        co_await organizeFlow(self);
        if (!self || !self->live(generation)) co_return;
    }
    self->update([](QuickTransactionListState &s) { s.savingOrder = false; });
}

// The record is taken by value and moved into the coroutine, so it stays valid across the await
// even after the caller's copy is gone.
QCoro::Task<void> QuickTransactionListNotifier::deleteRecord(QuickTransaction record) {
    return deleteRecordFlow(QPointer(this), std::move(record));
}

QCoro::Task<void> QuickTransactionListNotifier::deleteRecordFlow(QPointer<QuickTransactionListNotifier> self,
                                                                 QuickTransaction record) {
    if (!self) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        co_await api->remove(record.localId);
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    // No reload: the card goes, the paging stays.
    const qint64 localId = record.localId;
    // Matching by localId works even if the list was reloaded meanwhile; if the record is no
    // longer there, nothing is removed. page and hasMore stay as they are, and moreFlow allows for
    // the shorter list when it picks its next page.
    self->update([localId](QuickTransactionListState &s) {
        s.items.removeIf([localId](const QuickTransaction &r) { return r.localId == localId; });
    });
    self->tell(generation, QuickTexts::recordDeleted);
}

QCoro::Task<void> QuickTransactionListNotifier::sendSms(QuickTransaction record, QString message) {
    return smsFlow(QPointer(this), std::move(record), std::move(message));
}

// Changes no state: the result is told through a notice alone, and tell() drops it when the
// session has moved on.
QCoro::Task<void> QuickTransactionListNotifier::smsFlow(QPointer<QuickTransactionListNotifier> self,
                                                        QuickTransaction record, QString message) {
    if (!self) co_return;
    const int generation = self->m_generation;
    // The text is cut to the SMS limit before sending, so what goes out can be shorter than what
    // was typed.
    const QString text = AppTextLimits::clampSmsOptional(message);
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        co_await api->sendSms(record.localId, text);
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (self) self->tell(generation, QuickTexts::smsSent);
}

QCoro::Task<void> QuickTransactionListNotifier::createFolder(QString name) {
    return createFolderFlow(QPointer(this), std::move(name));
}

QCoro::Task<void> QuickTransactionListNotifier::createFolderFlow(QPointer<QuickTransactionListNotifier> self,
                                                                 QString name) {
    // An empty name ends the flow without a request or a notice.
    if (!self || name.isEmpty()) co_return;
    const int generation = self->m_generation;
    // Inside the open folder (none at the root).
    const std::optional<qint64> parent = self->state().currentFolderId;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        co_await api->createFolder(name, parent);
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    // Folders are read again before the notice, so the new one is normally listed by the time the
    // message appears. A failed refresh is swallowed by foldersFlow, and the notice still follows
    // because the folder was created.
    co_await foldersFlow(self);
    if (self) self->tell(generation, QuickTexts::folderCreated);
}

QCoro::Task<void> QuickTransactionListNotifier::renameFolder(QuickFolder folder, QString name) {
    return renameFolderFlow(QPointer(this), std::move(folder), std::move(name));
}

QCoro::Task<void> QuickTransactionListNotifier::renameFolderFlow(QPointer<QuickTransactionListNotifier> self,
                                                                 QuickFolder folder, QString name) {
    if (!self || name.isEmpty()) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        // The folder stays where it is.
        co_await api->updateFolder(folder.id, name, folder.parentId);
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    // The new name reaches the list through this refresh and not by a local edit; success brings
    // no notice.
    co_await foldersFlow(self);
}

QCoro::Task<void> QuickTransactionListNotifier::deleteFolder(QuickFolder folder) {
    return deleteFolderFlow(QPointer(this), std::move(folder));
}

// Works from the folder copy it was given, so the parent is still known after the server has
// removed the folder.
QCoro::Task<void> QuickTransactionListNotifier::deleteFolderFlow(QPointer<QuickTransactionListNotifier> self,
                                                                 QuickFolder folder) {
    if (!self) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        co_await api->deleteFolder(folder.id);
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    // The open folder gone, its parent opens.
    if (self->state().currentFolderId == folder.id)
        self->update([&folder](QuickTransactionListState &s) { s.currentFolderId = folder.parentId; });
    // Runs after the switch to the parent, since firstPageFlow takes the folder from the state.
    // Everything is reloaded because the removal may affect folders, records and reminders alike.
    co_await reloadFlow(self);
}

QCoro::Task<void> QuickTransactionListNotifier::saveReminder(QuickTransaction record,
                                                             std::optional<QuickReminder> reminder, bool remove,
                                                             std::optional<QDateTime> remindAt, QString message) {
    return reminderFlow(QPointer(this), std::move(record), std::move(reminder), remove, std::move(remindAt),
                        std::move(message));
}

// An active reminder with remove set is deleted, and this is tested first, so a remindAt passed
// along is ignored then. Otherwise a given time creates the record's reminder or replaces it
// through the same upsert call.
QCoro::Task<void> QuickTransactionListNotifier::reminderFlow(QPointer<QuickTransactionListNotifier> self,
                                                             QuickTransaction record,
                                                             std::optional<QuickReminder> reminder, bool remove,
                                                             std::optional<QDateTime> remindAt, QString message) {
    if (!self) co_return;
    const int generation = self->m_generation;
    try {
        std::shared_ptr<QuickTransactionApi> api = self->api();
        if (remove && reminder && reminder->isActive()) {
            co_await api->deleteReminder(reminder->id);
        } else if (remindAt) {
            co_await api->upsertReminder(record.localId, message, *remindAt);
        }
    } catch (...) {
        if (self) self->tell(generation, mutationErrorMessage(std::current_exception()));
        co_return;
    }
    if (!self || !self->live(generation)) co_return;
    // Reminders are read again before the notice, so reminderFor() normally gives the new state
    // when the message appears.
    co_await remindersFlow(self);
    if (!self) co_return;
    // A reminder passed in means there was one before, so a changed time is told as moved; without
    // one it is told as created.
    self->tell(generation, remove ? QuickTexts::reminderDeleted
                                  : (reminder ? QuickTexts::reminderMoved : QuickTexts::reminderCreated));
}
