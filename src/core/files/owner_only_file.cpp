#include "core/files/owner_only_file.h"

#include "core/files/private_temp_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#endif

namespace owner_only_file {

namespace {

bool ownerOnlyFailure(QString *error, const QString &reason) {
    if (error) *error = reason;
    return false;
}

// The file a write replaces: the one a link names, else the path itself.
QString replacedFile(const QString &path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString linked = info.symLinkTarget();
        if (!linked.isEmpty()) return linked;
    }
    return info.absoluteFilePath();
}

} // namespace

#ifdef Q_OS_UNIX

bool write(const QString &path, const QByteArray &bytes, QString *error) {
    const QString target = replacedFile(path);
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString part = folder.filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part-") +
                                             QString::number(QRandomGenerator::global()->generate64(), 36));
        // Created here, now, with the owner's bits only: nobody else can open it at any time.
        QString reason;
        if (!private_temp::createExclusive(part, bytes, &reason, true)) {
            if (QFileInfo(part).exists() || QFileInfo(part).isSymLink()) continue; // a name taken: another
            return ownerOnlyFailure(error, reason);
        }
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
            reason = qt_error_string(errno);
            QFile::remove(part);
            return ownerOnlyFailure(error, QStringLiteral("the file cannot be written: ") + reason);
        }
        return true;
    }
    return ownerOnlyFailure(error, QStringLiteral("no free name for the file beside ") + target);
}

#else

bool write(const QString &path, const QByteArray &bytes, QString *error) {
    // The user's profile folders are the user's alone here; the file is still marked for its
    // owner before a byte is written.
    QSaveFile file(replacedFile(path));
    if (!file.open(QIODevice::WriteOnly)) return ownerOnlyFailure(error, file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return ownerOnlyFailure(error, reason);
    }
    if (!file.commit()) return ownerOnlyFailure(error, file.errorString());
    return true;
}

#endif

} // namespace owner_only_file
