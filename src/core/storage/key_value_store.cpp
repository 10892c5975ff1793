#include "core/storage/key_value_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr qint64 kMaxBoxFileBytes = 64 * 1024 * 1024;

QHash<QString, QString> readBoxFile(const QString &path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return values;
    if (file.size() > kMaxBoxFileBytes) return values;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return values; // damaged: empty box
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) values.insert(it.key(), it.value().toString());
    }
    return values;
}

} // namespace

KeyValueBox::KeyValueBox(QString name, QString filePath, QHash<QString, QString> values)
    : m_name(std::move(name)), m_filePath(std::move(filePath)), m_values(std::move(values)) {}

std::optional<QString> KeyValueBox::get(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

QStringList KeyValueBox::keys() const {
    QStringList out = m_values.keys();
    std::sort(out.begin(), out.end());
    return out;
}

void KeyValueBox::put(const QString &key, const QString &value) {
    requireOpen();
    auto next = m_values;
    next.insert(key, value);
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
    persist({});
    m_values.clear();
}

void KeyValueBox::requireOpen() const {
    if (!m_open) throw KeyValueStoreError("box is closed: " + m_name.toStdString());
}

void KeyValueBox::persist(const QHash<QString, QString> &values) const {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), it.value());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) throw KeyValueStoreError("cannot write box " + m_name.toStdString());
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(data) != data.size() || !file.commit())
        throw KeyValueStoreError("cannot write box " + m_name.toStdString());
}

KeyValueStore &KeyValueStore::instance() {
    static KeyValueStore store;
    return store;
}

void KeyValueStore::setHome(const QString &folder) {
    closeAll();
    m_home = folder;
}

QString KeyValueStore::home() const {
    if (!m_home.isEmpty()) return m_home;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

bool KeyValueStore::isValidBoxName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,64}$"));
    return pattern.match(name).hasMatch();
}

std::shared_ptr<KeyValueBox> KeyValueStore::openBox(const QString &name) {
    if (!isValidBoxName(name)) throw KeyValueStoreError("invalid box name");
    if (auto it = m_boxes.constFind(name); it != m_boxes.constEnd()) return *it;
    const QString folder = home();
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw KeyValueStoreError("cannot create the key-value folder");
    const QString path = QDir(folder).filePath(name + QStringLiteral(".box.json"));
    auto box = std::make_shared<KeyValueBox>(name, path, readBoxFile(path));
    m_boxes.insert(name, box);
    return box;
}

bool KeyValueStore::isBoxOpen(const QString &name) const {
    return m_boxes.contains(name);
}

void KeyValueStore::closeAll() {
    for (auto &box : m_boxes) box->m_open = false;
    m_boxes.clear();
}
