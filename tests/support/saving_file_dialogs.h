#pragma once

#include "core/export/file_save_share.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Save dialogs that always choose one file in a temporary folder and remember the names
// they were asked to propose. Installed for the life of the object.
class SavingFileDialogs final : public FileDialogs {
public:
    SavingFileDialogs() { FileDialogs::setInstance(this); }
    ~SavingFileDialogs() override { FileDialogs::setInstance(nullptr); }

    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        suggested.append(request.suggestedName);
        co_return path();
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }

    QString path() const { return dir.filePath(QStringLiteral("saved")); }
    // What the last save wrote; empty before any.
    QByteArray saved() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QStringList suggested;
};
