#include "core/export/file_save_share.h"

#include <QSaveFile>

namespace {

// Stands in while no platform dialogs are installed: every dialog is cancelled.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest) override { co_return std::nullopt; }
};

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

void FileDialogs::setInstance(FileDialogs *dialogs) { installed() = dialogs; }

FileWriteException::FileWriteException(QString path, QString reason)
    : TessaroException(QStringLiteral("FileWriteException: ") + reason), m_path(std::move(path)) {}

QString desktopSaveFileName(const QString &suggestedName, const QString &extension) {
    QString name = suggestedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    const QString ending = QLatin1Char('.') + extension;
    // The name is compared in lower case; the extension as the caller wrote it.
    if (!name.toLower().endsWith(ending)) name += ending;
    return name;
}

QCoro::Task<std::optional<QString>> saveDesktopFile(QByteArray bytes, QString extension, QString suggestedName) {
    SaveDialogRequest request{.title = kSaveFileDialogTitle,
                              .suggestedName = desktopSaveFileName(suggestedName, extension),
                              .extension = extension};
    const std::optional<QString> path = co_await FileDialogs::instance().savePath(std::move(request));
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Written to a temporary file beside the target and moved over it once complete.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) throw FileWriteException(*path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWriteException(*path, reason);
    }
    if (!file.commit()) throw FileWriteException(*path, file.errorString());
    co_return path;
}
