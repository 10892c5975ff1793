#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Documents that pass through the disk on their way to the user (receipts, invoices, reports)
// are written into one folder of this user's alone, never into the shared temporary folder:
// the folder is the application's cache folder's "documents" (mode 0700, refused when a link
// or another user's folder stands there), each file gets a fresh folder of a unique name in
// it and is created only where nothing stands (not even a link), readable by its owner alone
// (0600). The file keeps the name it is offered under; it is removed once saved or shared,
// and whatever an earlier run left is removed at the next start.
namespace private_temp {

// The private folder, made when missing and narrowed to 0700 when wider. Empty when it cannot
// be made or what stands at its place is not a folder of this user's (a link, a file, a
// folder of another owner); `error` then says why.
QString folder(QString *error = nullptr);

// Writes `bytes` into a new file named after the last segment of `fileName`, in a new folder
// of a unique name inside folder(); gives its path, or an empty string (with `error`) when the
// file could not be written whole (nothing is then left behind).
QString writeFile(const QByteArray &bytes, const QString &fileName, QString *error = nullptr);

// Creates the file at `path` only if nothing stands there (a file or a link is refused, a
// link is never followed), mode 0600, and writes `bytes` whole, on the disk before it returns
// when `synced`; false (with `error`, and no file of ours left) otherwise.
bool createExclusive(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool synced = false);

// Removes a file writeFile gave, with its folder. A path outside the private folder is left alone.
void remove(const QString &path);

// Removes everything the private folder holds: the files an earlier run left (start-up).
void removeLeftovers();

// The folder the private folder is made in (the application's cache folder when empty).
void setBaseForTests(const QString &base);

// Removes the files given when it goes out of scope: a document offered for saving leaves
// nothing behind, whether it was saved, the dialog was cancelled or the saving failed.
class Cleanup {
public:
    Cleanup() = default;
    explicit Cleanup(QString path) { m_paths.append(std::move(path)); }
    ~Cleanup();
    Cleanup(const Cleanup &) = delete;
    Cleanup &operator=(const Cleanup &) = delete;

    void add(const QString &path) { m_paths.append(path); }

private:
    QStringList m_paths;
};

} // namespace private_temp
