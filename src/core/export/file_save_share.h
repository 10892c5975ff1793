#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Writing the application's files to the user's disk through the platform's save dialog.

// What the save dialog is asked to offer.
struct SaveDialogRequest {
    QString title;
    // The file name proposed in the dialog.
    QString suggestedName;
    // The one extension the dialog allows, without a dot ("pdf", "csv").
    QString extension;
};

// The platform's file dialogs. The view layer installs the desktop's; tests install their own.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The path the user chose to save to, or nothing when the dialog was cancelled.
    virtual QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) = 0;

    // The installed dialogs; without any, every dialog counts as cancelled.
    static FileDialogs &instance();
    // Installs `dialogs` (not owned); nullptr removes them.
    static void setInstance(FileDialogs *dialogs);
};

// Writing a chosen file failed; nothing was left at the path.
class FileWriteException : public TessaroException {
public:
    FileWriteException(QString path, QString reason);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The title of the save dialog.
inline const QString kSaveFileDialogTitle = QStringLiteral("ذخیره فایل");

// The file name the save dialog proposes: the last segment of `suggestedName` (back-slashes
// count as separators) with "." and the extension appended unless the segment, in lower
// case, already ends so.
QString desktopSaveFileName(const QString &suggestedName, const QString &extension);

// Offers the save dialog for one file and writes `bytes` to the chosen path, replacing a
// file that is there. The file is written whole or not at all (a failure leaves any earlier
// file at the path as it was) and throws FileWriteException. Gives the path, or nothing when
// the dialog was cancelled or gave an empty path.
QCoro::Task<std::optional<QString>> saveDesktopFile(QByteArray bytes, QString extension, QString suggestedName);
