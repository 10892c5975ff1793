/*
 * Keeps named boxes of strings in memory, each mirrored to one JSON file that may be sealed with
 * AES-GCM. Both opening calls end in KeyValueStore::open, which loads the file once through
 * readBoxFile and shares the resulting box with later callers. A change is written to disk whole
 * before the box's own map is altered, so a failed write leaves the values in memory as they were.
 * Closing flips the box's open flag and drops it from the store: a box still held elsewhere goes
 * on answering reads, while its writes throw.
 */
#include "core/storage/key_value_store.h"

#include "core/async/clock.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/exceptions/app_exceptions.h"
#include "core/files/owner_only_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Comes to 67,108,864 bytes. A file of exactly this size is still loaded; one byte more and it is
// set aside unread.
constexpr qint64 kMaxBoxFileBytes = 64 * 1024 * 1024;

// Renames a damaged box file to "<box>.corrupt-<UTC time>" next to it (with "-2", "-3", ...
// when that name is taken), so the next write cannot replace what it held.
void keepDamagedFileAside(QFile &file, const QString &boxName) {
    // Closed before the rename because an open handle can block it on Windows.
    file.close();
    const QDir folder = QFileInfo(file.fileName()).dir();
    // The time is written without colons, which Windows does not allow in file names.
    const QString stem = boxName + QStringLiteral(".corrupt-") +
                         Clock::instance().nowUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // Two damaged files of one box within the same second share the stem, so the number tells them
    // apart: the first try has no number, the second ends in "-2", the last in "-1000". A taken
    // name moves on to the next one, but a rename that fails for a free name ends the search.
    for (int n = 1; n <= 1000; ++n) {
        const QString target = folder.filePath(n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n));
        if (QFileInfo::exists(target)) continue;
        if (file.rename(target)) {
            qWarning("key-value store: box %s was damaged; kept aside as %s", qPrintable(boxName),
                     qPrintable(QFileInfo(target).fileName()));
            return;
        }
        break;
    }
    // Throwing stops the box from opening, so the file stays in place instead of being replaced by
    // the first write of an empty box.
    throw KeyValueStoreError("cannot keep the damaged box " + boxName.toStdString() + " aside");
}

// The values stored for a box: none when its file does not exist yet. A file that exists
// but cannot be opened or read is an error; one that cannot be parsed (or, for an
// enciphered box, opened with its key) is kept aside and the box starts empty.
QHash<QString, QString> readBoxFile(const QString &path, const QString &boxName, const QByteArray &cipherKey) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.exists()) return values;
    if (!file.open(QIODevice::ReadOnly))
        throw KeyValueStoreError("cannot open box " + boxName.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() > kMaxBoxFileBytes) {
        keepDamagedFileAside(file, boxName);
        return values;
    }
    QByteArray data = file.readAll();
    // readAll reports no failure of its own and may return only part of the file. Without this
    // check a passing read error would look like damage and the file would be renamed.
    if (file.error() != QFileDevice::NoError)
        throw KeyValueStoreError("cannot read box " + boxName.toStdString() + ": " + file.errorString().toStdString());
    if (!cipherKey.isEmpty()) {
        try {
            // The GCM tag check fails for a wrong key just as for altered bytes, so the two cases
            // cannot be told apart and are handled alike.
            data = AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(data), cipherKey);
        } catch (...) {
            keepDamagedFileAside(file, boxName); // another key, or a damaged file
            return values;
        }
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A plain file of zero bytes ends here too, as empty input is not valid JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        keepDamagedFileAside(file, boxName);
        return values;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A box holds text only, so a value of another JSON type is left out, and the next write
        // of the box drops it from the file.
        if (it.value().isString()) values.insert(it.key(), it.value().toString());
    }
    return values;
}

} // namespace

KeyValueBox::KeyValueBox(QString name, QString filePath, QHash<QString, QString> values, QByteArray cipherKey)
    : m_name(std::move(name)), m_filePath(std::move(filePath)), m_values(std::move(values)),
      m_cipherKey(std::move(cipherKey)) {}

// Only an absent key gives nullopt; a stored empty string comes back as an empty string.
std::optional<QString> KeyValueBox::get(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

QStringList KeyValueBox::keys() const {
    QStringList out = m_values.keys();
    // QHash has no stable order, so sorting gives callers the same list for the same keys.
    std::sort(out.begin(), out.end());
    return out;
}

void KeyValueBox::put(const QString &key, const QString &value) {
    requireOpen();
    // The copy shares its data with m_values until the insert detaches it, so m_values stays
    // unchanged if persist throws.
    auto next = m_values;
    next.insert(key, value);
    persist(next);
    m_values = std::move(next);
}

void KeyValueBox::putAll(const QHash<QString, QString> &entries) {
    // Checked before the empty case, so a closed box throws even when there is nothing to store.
    requireOpen();
    if (entries.isEmpty()) return;
    auto next = m_values;
    for (auto it = entries.begin(); it != entries.end(); ++it) next.insert(it.key(), it.value());
    persist(next);
    m_values = std::move(next);
}

void KeyValueBox::update(const QHash<QString, QString> &entries, const QStringList &removed) {
    requireOpen();
    auto next = m_values;
    // Removals come first, so a key named in both arguments ends up with its new value.
    for (const QString &key : removed) next.remove(key);
    for (auto it = entries.begin(); it != entries.end(); ++it) next.insert(it.key(), it.value());
    // Skips the file write when the outcome is the same, for example when only absent keys were to
    // be removed.
    if (next == m_values) return;
    persist(next);
    m_values = std::move(next);
}

void KeyValueBox::remove(const QString &key) {
    requireOpen();
    if (!m_values.contains(key)) return;
    auto next = m_values;
    next.remove(key);
    persist(next);
    m_values = std::move(next);
}

void KeyValueBox::clear() {
    requireOpen();
    // The file is not deleted; it is rewritten as an empty JSON object.
    persist({});
    m_values.clear();
}

void KeyValueBox::requireOpen() const {
    if (!m_open) throw KeyValueStoreError("box is closed: " + m_name.toStdString());
}

// Takes the map as an argument instead of reading m_values, so that callers can save the new state
// before adopting it.
void KeyValueBox::persist(const QHash<QString, QString> &values) const {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), it.value());
    QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!m_cipherKey.isEmpty()) data = AesGcmCipher::encryptNow(data, m_cipherKey).toWireFormat();
    // The boxes hold account names and phone digits: the file is its owner's alone.
    if (!owner_only_file::write(m_filePath, data)) throw KeyValueStoreError("cannot write box " + m_name.toStdString());
}

KeyValueStore &KeyValueStore::instance() {
    static KeyValueStore store;
    return store;
}

void KeyValueStore::setHome(const QString &folder) {
    // An open box keeps the full path it was given, so it would go on writing to the old folder.
    closeAll();
    m_home = folder;
}

QString KeyValueStore::home() const {
    if (!m_home.isEmpty()) return m_home;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// No slash or dot is admitted, so the path stays inside the home folder. Upper case is refused, so
// two names cannot meet in one file on a file system that ignores case.
bool KeyValueStore::isValidBoxName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,64}$"));
    return pattern.match(name).hasMatch();
}

std::shared_ptr<KeyValueBox> KeyValueStore::openBox(const QString &name) { return open(name, {}); }

std::shared_ptr<KeyValueBox> KeyValueStore::openEncipheredBox(const QString &name, const QByteArray &key) {
    // An empty key must not get through: open takes it to mean a plain box.
    if (key.size() != AesGcmCipher::kKeyLength) throw ArgumentError(QStringLiteral("AES-256 requires 32-byte key"));
    return open(name, key);
}

std::shared_ptr<KeyValueBox> KeyValueStore::open(const QString &name, const QByteArray &cipherKey) {
    if (!isValidBoxName(name)) throw KeyValueStoreError("invalid box name");
    // The lookup goes by name alone, so a plain and an enciphered box of the same name cannot be
    // open together; the first one opened is returned and the key passed now is ignored.
    if (auto it = m_boxes.constFind(name); it != m_boxes.constEnd()) return *it;
    const QString folder = home();
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw KeyValueStoreError("cannot create the key-value folder");
    const QString suffix = cipherKey.isEmpty() ? QStringLiteral(".box.json") : QStringLiteral(".box.sealed");
    const QString path = QDir(folder).filePath(name + suffix);
    // If reading throws, nothing has been registered yet, and the next call tries the file again.
    auto box = std::make_shared<KeyValueBox>(name, path, readBoxFile(path, name, cipherKey), cipherKey);
    m_boxes.insert(name, box);
    return box;
}

bool KeyValueStore::isBoxOpen(const QString &name) const { return m_boxes.contains(name); }

void KeyValueStore::closeAll() {
    // Clearing the map alone would not be enough: a box still held by a caller could later
    // overwrite the file of a new box opened under the same name.
    for (auto &box : m_boxes) box->m_open = false;
    m_boxes.clear();
}
