#include "core/export_import/export_files.h"

#include "core/async/on_worker.h"
#include "core/export/file_save_share.h"
#include "core/files/owner_only_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

class DesktopExportFiles final : public ExportFiles {
public:
    QString documentsFolder() override { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    QCoro::Task<void> share(QStringList paths, QString, QString) override {
        if (paths.isEmpty()) co_return;
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
    }
};

// Writes `bytes` under `name` inside `folder` (made when missing), whole or not at all.
QString exportFilesWriteInto(const QString &folder, const QString &name, const QByteArray &bytes) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw FileWriteException(folder, QStringLiteral("the documents folder is not available"));
    // Only a plain file name is written, never a path that leaves the folder.
    const QString path = QDir(folder).filePath(QFileInfo(name).fileName());
    // A backup or an export holds national ids and phones: readable by the user alone.
    QString reason;
    if (!owner_only_file::write(path, bytes, &reason)) throw FileWriteException(path, reason);
    return path;
}

ExportFiles *&exportFilesInstalled() {
    static ExportFiles *files = nullptr;
    return files;
}

} // namespace

ExportFiles &ExportFiles::instance() {
    static DesktopExportFiles desktop;
    ExportFiles *files = exportFilesInstalled();
    return files ? *files : desktop;
}

void ExportFiles::setInstance(ExportFiles *files) { exportFilesInstalled() = files; }

QString ExportFiles::writeDocument(const QString &name, const QByteArray &bytes) {
    return exportFilesWriteInto(instance().documentsFolder(), name, bytes);
}

QCoro::Task<QStringList> ExportFiles::writeDocumentsOffThread(QList<QPair<QString, QByteArray>> files) {
    const QString folder = instance().documentsFolder();
    auto writing = onWorker([folder, files] {
        QStringList paths;
        for (const auto &[name, bytes] : files) paths << exportFilesWriteInto(folder, name, bytes);
        return paths;
    });
    co_return co_await std::move(writing);
}
