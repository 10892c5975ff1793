/*
 * Saves finished bytes or existing PDF files where the user chooses. A single file is read into
 * bytes, and bytes go through saveDesktopFile, which asks the installed FileDialogs for a path and
 * writes there; several files are copied into a new folder instead. Cancelling ends as nullopt or
 * false, a failed read or write as an exception, so callers can tell them apart. Dialogs must be
 * installed through setInstance first, as the fallback cancels each request.
 */
#include "core/export/file_save_share.h"

#include "core/files/owner_only_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Stands in while no platform dialogs are installed: every dialog is cancelled.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }
};

// Gives a reference to the pointer itself so that setInstance can assign through it.
FileDialogs *&installed() {
    static FileDialogs *dialogs = nullptr;
    return dialogs;
}

} // namespace

FileDialogs &FileDialogs::instance() {
    static NoFileDialogs none;
    FileDialogs *dialogs = installed();
    return dialogs ? *dialogs : none;
}

// Only the pointer is stored, so the object has to outlive its use here; nullptr brings back the
// cancelling fallback.
void FileDialogs::setInstance(FileDialogs *dialogs) { installed() = dialogs; }

FileWriteException::FileWriteException(QString path, QString reason)
    : TessaroException(QStringLiteral("FileWriteException: ") + reason), m_path(std::move(path)) {}

FileReadException::FileReadException(QString path, QString reason)
    : TessaroException(QStringLiteral("FileReadException: ") + reason), m_path(std::move(path)) {}

// Keeps the last path segment, whichever slash is used, and adds the extension if needed:
// "a\b/Bill" with "pdf" gives "Bill.pdf", while "Bill.PDF" stays as it is.
QString desktopSaveFileName(const QString &suggestedName, const QString &extension) {
    QString name = suggestedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    const QString ending = QLatin1Char('.') + extension;
    // The name is compared in lower case; the extension as the caller wrote it.
    if (!name.toLower().endsWith(ending)) name += ending;
    return name;
}

// Parameters are taken by value because the coroutine may be suspended during the dialog, when
// references to a caller's temporaries would dangle.
QCoro::Task<std::optional<QString>> saveDesktopFile(QByteArray bytes, QString extension, QString suggestedName) {
    SaveDialogRequest request{.title = kSaveFileDialogTitle,
                              .suggestedName = desktopSaveFileName(suggestedName, extension),
                              .extension = extension};
    const std::optional<QString> path = co_await FileDialogs::instance().savePath(std::move(request));
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Written to a new file beside the target and moved over it once complete; what is saved
    // here (invoices, reports, CSV exports) names people, so it is readable by the user alone.
    QString reason;
    if (!owner_only_file::write(*path, bytes, &reason)) throw FileWriteException(*path, reason);
    co_return path;
}

QString createInvoicesFolder(const QString &chosen) {
    // QTemporaryDir replaces the six X with characters that make the name unique, so each call
    // gets a new folder.
    QTemporaryDir folder(QDir(chosen).filePath(kInvoicesFolderPrefix + QStringLiteral("XXXXXX")));
    if (!folder.isValid()) throw FileWriteException(chosen, folder.errorString());
    // Without this the folder would be deleted when the local object is destroyed at the return.
    folder.setAutoRemove(false);
    return folder.path();
}

// The number in front keeps sources of the same name apart: "a.pdf" at index 0 and 1 gives
// "1_a.pdf" and "2_a.pdf".
QString invoiceCopyPath(const QString &folder, qsizetype index, const QString &name) {
    return folder + QLatin1Char('/') + QString::number(index + 1) + QLatin1Char('_') + name;
}

QCoro::Task<bool> savePdfWithDialog(QByteArray bytes, QString fileName) {
    const std::optional<QString> path =
        co_await saveDesktopFile(std::move(bytes), QStringLiteral("pdf"), std::move(fileName));
    co_return path && !path->isEmpty();
}

QCoro::Task<std::optional<QString>> savePdfBytesGivingPath(QByteArray bytes, QString fileName) {
    // Checked before the dialog opens, so no place is asked for an empty document; an empty file
    // read by saveOrSharePdfFile ends here too.
    if (bytes.isEmpty()) throw StateError(QStringLiteral("pdf_empty"));
    std::optional<QString> path =
        co_await saveDesktopFile(std::move(bytes), QStringLiteral("pdf"), std::move(fileName));
    if (path && path->isEmpty()) path.reset();
    co_return path;
}

QCoro::Task<bool> saveOrSharePdfBytes(QByteArray bytes, QString fileName, QString, const QObject *) {
    const std::optional<QString> path = co_await savePdfBytesGivingPath(std::move(bytes), std::move(fileName));
    co_return path.has_value();
}

QCoro::Task<bool> saveOrSharePdfFile(QString path, QString subject) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileReadException(path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading fails, so the error state is asked separately.
    if (file.error() != QFileDevice::NoError) throw FileReadException(path, file.errorString());
    file.close();
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) name = QStringLiteral("document.pdf");
    const bool saved = co_await saveOrSharePdfBytes(std::move(bytes), std::move(name), std::move(subject));
    co_return saved;
}

QCoro::Task<bool> saveOrSharePdfFiles(QStringList paths) {
    if (paths.isEmpty()) co_return false;
    if (paths.size() == 1) {
        const bool saved = co_await saveOrSharePdfFile(paths.first(), kInvoicesSubject);
        co_return saved;
    }
    const std::optional<QString> chosen = co_await FileDialogs::instance().folderPath(kInvoicesFolderDialogTitle);
    if (!chosen || chosen->isEmpty()) co_return false;
    const QString folder = createInvoicesFolder(*chosen);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &source = paths.at(i);
        const QString target = invoiceCopyPath(folder, i, QFileInfo(source).fileName());
        QFile file(source);
        // QFile::copy does not overwrite, hence the new folder and numbered names. The first
        // failure ends the loop and leaves earlier copies in place.
        if (!file.copy(target)) throw FileWriteException(target, file.errorString());
    }
    co_return true;
}
