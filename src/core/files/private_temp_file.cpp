/*
 * Keeps documents on disk for a short time inside one folder closed to other users. writeFile gets
 * that folder from folder(), which makes and checks it again on each call, then adds a uniquely
 * named subfolder and lets createExclusive write the bytes there. remove undoes one writeFile,
 * Cleanup does the same for its list of paths, and removeLeftovers empties the folder without
 * asking which files are still in use, so it has to run before this run's first writeFile. The
 * base path is the only shared state, and a mutex guards it.
 */
#include "core/files/private_temp_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace private_temp {

namespace {

// An empty base stands for the cache location. Hold the mutex for each read or write of it.
struct PrivateTempBase {
    std::mutex mutex;
    QString base;
};

PrivateTempBase &privateTempBase() {
    static PrivateTempBase base;
    return base;
}

// The path is copied out under the lock, so a later setBaseForTests does not change what the
// caller holds.
QString baseFolder() {
    PrivateTempBase &b = privateTempBase();
    const std::lock_guard lock(b.mutex);
    if (!b.base.isEmpty()) return b.base;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// The constant false lets a caller store the reason and fail in one statement; a null error drops
// the reason.
bool failWith(QString *error, const QString &reason) {
    if (error) *error = reason;
    return false;
}

#ifdef Q_OS_UNIX
// Call it straight after the failed system call, since another call in between may change errno.
QString errnoText() { return qt_error_string(errno); }

// Opens the folder without following a link and checks it is a folder of this user's, no
// wider than 0700 (narrowed when it is wider).
bool checkOwnFolder(const QByteArray &native, QString *error) {
    // The checks and the mode change below work on this descriptor, not on the path, so they all
    // concern the same folder even if the path is replaced meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failWith(error, QStringLiteral("the private folder is not a folder: ") + errnoText());
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) failWith(error, errnoText());
    if (ok && !S_ISDIR(st.st_mode)) ok = failWith(error, QStringLiteral("the private folder is not a folder"));
    if (ok && st.st_uid != ::geteuid())
        ok = failWith(error, QStringLiteral("the private folder belongs to another user"));
    // 077 selects the group and other bits: 0755 leaves 055 and is narrowed, while 0700 leaves 0
    // and needs no change.
    if (ok && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        ok = failWith(error, QStringLiteral("the private folder cannot be closed to others: ") + errnoText());
    ::close(fd);
    return ok;
}
#endif

// The folder writeFile put a file in, when the path is one it gave.
QString ownFolderOf(const QString &path) {
    const QString root = folder();
    if (root.isEmpty() || path.isEmpty()) return {};
    const QFileInfo file(path);
    const QString parent = file.absolutePath();
    // Only a path exactly two levels below the root passes: root/a1b2c3/receipt.pdf does,
    // root/receipt.pdf does not. Without this test remove() would delete whatever file it is
    // given.
    if (QFileInfo(parent).absolutePath() != QFileInfo(root).absoluteFilePath()) return {};
    return parent;
}

} // namespace

QString folder(QString *error) {
    const QString base = baseFolder();
    if (base.isEmpty() || !QDir().mkpath(base)) {
        failWith(error, QStringLiteral("no cache folder to write documents in"));
        return {};
    }
    const QString path = QDir(base).filePath(QStringLiteral("documents"));
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is the usual case after the first call. It does not tell what stands there, so
    // checkOwnFolder has to follow.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        failWith(error, QStringLiteral("the private folder cannot be made: ") + errnoText());
        return {};
    }
    if (!checkOwnFolder(native, error)) return {};
#else
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        failWith(error, QStringLiteral("the private folder is not a folder"));
        return {};
    }
    if (!QDir().mkpath(path)) {
        failWith(error, QStringLiteral("the private folder cannot be made"));
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    return path;
}

bool createExclusive(const QString &path, const QByteArray &bytes, QString *error, bool synced) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the name is taken, so the unlink further down can only hit a
    // file created here.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failWith(error, QStringLiteral("the file cannot be created: ") + errnoText());
    // The mode asked for is narrowed by the process's umask only: set it exactly.
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype written = 0;
    // One write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round offers
    // the remaining 5904.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += n;
    }
    // owner_only_file::write asks for this because it renames the file over its target next;
    // writeFile leaves it off.
    if (ok && synced) ok = ::fsync(fd) == 0;
    if (!ok) failWith(error, QStringLiteral("the file cannot be written: ") + errnoText());
    // Closing can still report a write error. It runs after an earlier failure too, but then the
    // first reason is kept.
    if (::close(fd) != 0 && ok) ok = failWith(error, QStringLiteral("the file cannot be written: ") + errnoText());
    if (!ok) ::unlink(native.constData());
    return ok;
#else
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failWith(error, QStringLiteral("the file cannot be created: ") + file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Copied first, because closing and removing the file can replace the error text.
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return failWith(error, QStringLiteral("the file cannot be written: ") + reason);
    }
    return true;
#endif
}

QString writeFile(const QByteArray &bytes, const QString &fileName, QString *error) {
    const QString root = folder(error);
    if (root.isEmpty()) return {};
    QString name = fileName;
    // With one kind of separator, both "C:\docs\a.pdf" and "../a.pdf" come down to "a.pdf". A name
    // that ends in a separator leaves nothing and becomes "document".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("document");
    // A folder of a unique name (made 0700, never one that stood there) keeps the name the
    // file is offered under, so several documents of one name never meet.
    QTemporaryDir unique(QDir(root).filePath(QStringLiteral("XXXXXX")));
    if (!unique.isValid()) {
        failWith(error, QStringLiteral("no folder for the file: ") + unique.errorString());
        return {};
    }
    const QString path = unique.filePath(name);
    if (!createExclusive(path, bytes, error)) return {};
    // Until this point each return lets the destructor of unique delete the subfolder, which is
    // how a failed write leaves nothing behind.
    unique.setAutoRemove(false);
    return path;
}

void remove(const QString &path) {
    const QString parent = ownFolderOf(path);
    if (parent.isEmpty()) return;
    QFile::remove(path);
    // rmdir takes only an empty folder, so a subfolder that still holds another file stays.
    QDir().rmdir(parent);
}

void removeLeftovers() {
    const QString root = folder();
    if (root.isEmpty()) return;
    const QDir dir(root);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // isDir() is also true for a link to a folder. Such a link is deleted as a file, so the
        // contents of the folder it names are not touched.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// After a change, remove() ignores paths written under the former base, because it compares them
// with the current folder.
void setBaseForTests(const QString &base) {
    PrivateTempBase &b = privateTempBase();
    const std::lock_guard lock(b.mutex);
    b.base = base;
}

Cleanup::~Cleanup() {
    // An empty path, as a failed writeFile gives, is passed over by remove().
    for (const QString &path : std::as_const(m_paths)) remove(path);
}

} // namespace private_temp
