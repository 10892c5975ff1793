#pragma once

#include <QByteArray>
#include <QString>

// Files the application keeps or leaves in the user's folders that hold personal data (the
// key-value boxes, the backup, the CSV exports, the documents saved through the dialog) are
// readable and writable by their owner alone (0600) from the moment they exist: the bytes go
// to a new file beside the target, created exclusively with that mode (never a link, never a
// file that stood there), flushed to disk, then moved over the target in one step. A file
// that was there before is replaced whole, also its mode; a failure leaves it as it was and
// nothing of ours behind. A target that is a link is written through: the file it names is
// replaced. Safe to call from any thread.
namespace owner_only_file {

// Writes `bytes` to `path` as above; false (with `error`) when it could not be written whole.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace owner_only_file
