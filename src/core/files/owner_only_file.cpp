#include "core/files/owner_only_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
        const QString partName = QLatin1Char('.') + info.fileName() + QStringLiteral(".part-") +
                                 QString::number(QRandomGenerator::global()->generate64(), 36);
        const QByteArray part = QFile::encodeName(folder.filePath(partName));
        // Created here, now, with the owner's bits only: nobody else can open it at any time.
        const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            return ownerOnlyFailure(error, QStringLiteral("the file cannot be created: ") + qt_error_string(errno));
        // The umask can only narrow the mode asked for; set it exactly.
        bool ok = ::fchmod(fd, 0600) == 0;
        qsizetype written = 0;
        while (ok && written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                written += n;
        }
        if (ok) ok = ::fsync(fd) == 0;
        QString reason = ok ? QString() : qt_error_string(errno);
        if (::close(fd) != 0 && ok) {
            ok = false;
            reason = qt_error_string(errno);
        }
        if (ok && ::rename(part.constData(), QFile::encodeName(target).constData()) != 0) {
            ok = false;
            reason = qt_error_string(errno);
        }
        if (!ok) {
            ::unlink(part.constData());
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
