#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QObject;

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
    // The folder the user chose, or nothing when the dialog was cancelled.
    virtual QCoro::Task<std::optional<QString>> folderPath(QString title) = 0;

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

// Reading a file to be saved failed.
class FileReadException : public TessaroException {
public:
    FileReadException(QString path, QString reason);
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

// The title of the folder dialog that takes several invoices at once.
inline const QString kInvoicesFolderDialogTitle = QStringLiteral("انتخاب پوشه برای ذخیره فاکتورها");
// The subject of a lone invoice saved from a list.
inline const QString kInvoicesSubject = QStringLiteral("فاکتورها");
// The start of the name of the folder that several invoices are copied into.
inline const QString kInvoicesFolderPrefix = QStringLiteral("Tessaro-invoices-");

// Creates the new folder that several invoices go into, inside `chosen`: "Tessaro-invoices-"
// and a unique suffix, so nothing the user already has is overwritten. Its path; throws
// FileWriteException when it cannot be made.
QString createInvoicesFolder(const QString &chosen);
// The path of the `index`-th file (from 0) of several saved into `folder`: "<index + 1>_<name>".
QString invoiceCopyPath(const QString &folder, qsizetype index, const QString &name);

// saveDesktopFile for a PDF; true when a file was written.
QCoro::Task<bool> savePdfWithDialog(QByteArray bytes, QString fileName);

// Offers the PDF for saving and gives the path written, or nothing when the dialog was
// cancelled. Empty bytes throw StateError("pdf_empty") before any dialog is shown.
QCoro::Task<std::optional<QString>> savePdfBytesGivingPath(QByteArray bytes, QString fileName);

// Offers the PDF for saving. Empty bytes throw StateError("pdf_empty") before any dialog is
// shown. The subject and the context (the view the action came from) mean nothing on the
// desktop. True when a file was written.
QCoro::Task<bool> saveOrSharePdfBytes(QByteArray bytes, QString fileName, QString subject,
                                      const QObject *shareContext = nullptr);

// Offers a copy of a PDF on disk for saving under its own name ("document.pdf" when the path
// names none). A file that cannot be read throws FileReadException. True when a copy was written.
QCoro::Task<bool> saveOrSharePdfFile(QString path, QString subject);

// Saves several PDFs on disk: none gives false; one goes through the save dialog; two or more
// are copied, in order and named "<n>_<file name>" from 1, into a new "Tessaro-invoices-…"
// folder inside the folder the user chooses. A cancelled folder dialog gives false and
// creates nothing. A failed copy throws FileWriteException and keeps the copies made before it.
QCoro::Task<bool> saveOrSharePdfFiles(QStringList paths);
