#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Where the export and import page keeps the files it writes, and how it offers them: the
// user's documents folder, and the desktop's stand-in for a share sheet, which opens the
// folder holding the files in the file manager. Tests install their own.
class ExportFiles {
public:
    virtual ~ExportFiles() = default;
    // The folder the files are written into.
    virtual QString documentsFolder() = 0;
    // Offers the files (all in one folder) to the user.
    virtual QCoro::Task<void> share(QStringList paths, QString mimeType, QString subject) = 0;

    // The installed instance (the desktop's unless another is installed).
    static ExportFiles &instance();
    // Installs `files` (not owned); nullptr goes back to the desktop's.
    static void setInstance(ExportFiles *files);

    // Writes `bytes` to `name` inside the documents folder, replacing a file of that name,
    // whole or not at all; the path written. A failure throws FileWriteException.
    static QString writeDocument(const QString &name, const QByteArray &bytes);
    // The same for several files, in order, written on a worker thread (the folder is asked
    // for on the calling thread); the paths written. The first failure stops the writing.
    static QCoro::Task<QStringList> writeDocumentsOffThread(QList<QPair<QString, QByteArray>> files);
};
