/*
 * Opens the reports page on the kit's registry and lets a test wait for its tabs, read its
 * messages and look into the files it saved. A test fills the scripted data, calls open, waits for
 * the summary or explorer, and then acts. Each range the page takes on is recorded, because the
 * destructor has to wait for the reads of all of them before the server and database go.
 */
#pragma once

// The seller's reports page over the reports stand-in: the page, its explorer tab, the
// quick records endpoint, a save dialog that can hold its answer, and readers of the
// written files.

#include "reports_kit.h"

#include "core/async/completion_signal.h"
#include "features/seller/presentation/providers/reports_provider.h"
#include "features/seller/presentation/screens/report_explorer.h"
#include "features/seller/presentation/screens/reports_screen.h"
#include "support/widgets/overlay_waits.h"

#include <QCoro/QCoroSignal>
#include <QFile>

namespace reportstest {

inline const QString kQuickPath = QStringLiteral("/api/v1/sync/manual/transactions");

// The save dialog stub, which can keep its answer back until released.
class HeldSaveDialog final : public FileDialogs {
public:
    HeldSaveDialog() { FileDialogs::setInstance(this); }
    ~HeldSaveDialog() override { FileDialogs::setInstance(nullptr); }
    // The request is recorded before the wait, so a test can see that the dialog was asked while
    // the export still hangs on it.
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        requests.append(request);
        if (hold) co_await qCoro(&release, &CompletionSignal::fired);
        co_return std::optional<QString>(dir.filePath(request.suggestedName));
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override {
        ++folderAsks;
        co_return std::optional<QString>(dir.path());
    }
    // A file that is missing or can't be opened gives the same empty bytes as an empty file.
    QByteArray written(const QString &name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The lines of a written CSV (without its byte-order mark and the last line feed).
    QStringList csvLines(const QString &name) const {
        // Bytes from a missing file give an empty list. A line feed inside a quoted cell would
        // split that row in two.
        const QByteArray bytes = written(name);
        return QString::fromUtf8(bytes.mid(3)).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QList<SaveDialogRequest> requests;
    int folderAsks = 0;
    bool hold = false;
    CompletionSignal release;
};

inline QJsonObject namedRelation(const QString &hash, const QString &name) {
    // Inserting under an existing key replaces its value, so the name built from the hash is gone.
    QJsonObject r = activeRelation(hash);
    r.insert(QStringLiteral("display_name"), name);
    return r;
}

inline QJsonObject quickRecord(qint64 localId, const QString &person, qint64 rials,
                               const QString &date = QStringLiteral("2024-03-20T08:00:00")) {
    return QJsonObject{{QStringLiteral("local_id"), double(localId)},
                       {QStringLiteral("manual_person_name"), person},
                       {QStringLiteral("type"), QStringLiteral("credit")},
                       {QStringLiteral("amount_rials"), double(rials)},
                       {QStringLiteral("transaction_date"), date}};
}

struct ReportsPageKit : ReportsKit {
    // Members are destroyed in reverse order, so the dialogs outlive the screen declared after
    // them.
    HeldSaveDialog dialogs;
    // Page n of the quick records (from 1); the default serves one empty last page.
    std::function<QJsonObject(int)> quickPage = [](int) {
        return QJsonObject{{QStringLiteral("transactions"), QJsonArray()}, {QStringLiteral("has_more"), false}};
    };
    std::unique_ptr<ReportsScreen> screen;
    // Every range the page showed.
    QList<DateRange> ranges;

    ReportsPageKit() {
        server.on("GET", kQuickPath, [this](const RecordedRequest &r) {
            // The function is looked up at each request, so a test may replace quickPage after the
            // kit is built.
            return ScriptedResponse::json(quickPage(r.query.queryItemValue(QStringLiteral("page")).toInt()));
        });
    }

    // The page's reads finish before the stand-in and the repository go.
    ~ReportsPageKit() {
        // A kit that never opened its page has no reads to wait for.
        if (!screen) return;
        processEventsUntil([this] {
            for (const DateRange &range : std::as_const(ranges))
                if (container.read(reportsProvider(range)).isLoading()) return false;
            return true;
        });
        // The page goes first, while the registry it points to still exists; the events its end
        // may have posted then run before the server goes.
        screen.reset();
        QCoreApplication::processEvents();
    }

    void open(int width = 1280) {
        screen = std::make_unique<ReportsScreen>(&container);
        // The opening range is added by hand and the listener adds the later ones. State changes
        // that keep the range add it again, which only repeats a check in the destructor.
        ranges.append(screen->state().range);
        container.listen(
            reportsPageProvider, screen.get(), [this](const ReportsPageState &state) { ranges.append(state.range); },
            false);
        screen->resize(width, 900);
        screen->show();
    }
    QWidget *summaryPage() const { return screen->summaryContent(); }
    // Null or differently named content counts as not loaded yet, so this waits for the summary
    // itself.
    bool summaryLoaded() {
        return processEventsUntil(
            [this] { return summaryPage() && summaryPage()->objectName() == QStringLiteral("reportsSummary"); });
    }
    ReportExplorer *explorer() const { return screen->explorer(); }
    bool explorerLoaded() {
        return processEventsUntil([this] { return explorer()->shownReport().has_value(); });
    }
    std::shared_ptr<ReportsPageNotifier> page() { return reportsPageProvider.notifier(container); }
    QString snack() { return awaitSnackMessage(screen.get()); }
    template<typename W = QWidget>
    QList<W *> inContent(const QString &name) const {
        // Before the explorer or its content exists, the answer is an empty list.
        QWidget *root = explorer() ? explorer()->content() : nullptr;
        if (!root) return {};
        QList<W *> found = root->findChildren<W *>(name);
        // findChildren looks only below the root, so the root is tested separately and put first.
        if (auto *self = qobject_cast<W *>(root); self && root->objectName() == name) found.prepend(self);
        return found;
    }
};

} // namespace reportstest
