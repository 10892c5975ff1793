// A box file of the key-value store as found on disk, plain or sealed.

#include "../support/fuzz_target.h"

#include "core/crypto/aes_gcm_cipher.h"
#include "core/storage/key_value_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QTemporaryDir &home() {
    static QTemporaryDir dir;
    return dir;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    FUZZ_ASSERT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_ASSERT(file.write(bytes) == bytes.size());
}

} // namespace

// The first byte chooses the box's kind: plain, sealed with the input's rest as its plain
// text, or sealed with the rest as its raw file.
TESSARO_FUZZ_TARGET(key_value_box) {
    static const QByteArray key(AesGcmCipher::kKeyLength, '\x3c');
    if (data.isEmpty()) return;
    const int kind = quint8(data.at(0)) % 3;
    const QByteArray rest = data.mid(1);

    KeyValueStore &store = KeyValueStore::instance();
    store.closeAll();
    FUZZ_ASSERT(home().isValid());
    QDir folder(home().path());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) folder.remove(name);
    store.setHome(home().path());

    const bool sealed = kind != 0;
    const QString path =
        folder.filePath(sealed ? QStringLiteral("fuzz_box.box.sealed") : QStringLiteral("fuzz_box.box.json"));
    const QByteArray plain = kind == 2 ? QByteArray() : rest;
    writeFile(path, kind == 1 ? AesGcmCipher::encryptNow(rest, key).toWireFormat() : rest);

    const auto open = [&] {
        return sealed ? store.openEncipheredBox(QStringLiteral("fuzz_box"), key)
                      : store.openBox(QStringLiteral("fuzz_box"));
    };
    auto box = open();

    // What the box holds is what the file's JSON object holds as texts; a file it cannot read
    // is kept aside whole, never lost.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    const bool readable = kind != 2 && error.error == QJsonParseError::NoError && document.isObject();
    if (readable) {
        const QJsonObject object = document.object();
        int texts = 0;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) continue;
            ++texts;
            FUZZ_ASSERT(box->get(it.key()) == std::optional<QString>(it.value().toString()));
        }
        FUZZ_ASSERT(box->size() == texts);
    } else if (kind != 2) {
        FUZZ_ASSERT(box->size() == 0);
        const QStringList kept = folder.entryList({QStringLiteral("fuzz_box.corrupt-*")}, QDir::Files);
        FUZZ_ASSERT(kept.size() == 1);
        QFile keptFile(folder.filePath(kept.constFirst()));
        FUZZ_ASSERT(keptFile.open(QIODevice::ReadOnly));
        const QByteArray keptBytes = keptFile.readAll();
        FUZZ_ASSERT(kind == 1 ? AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(keptBytes), key) == rest
                              : keptBytes == rest);
    }

    // A value written now is there after the store opens the box again, beside the others.
    const int before = box->size();
    box->put(QStringLiteral("fuzz_written"), QStringLiteral("مقدار"));
    store.closeAll();
    box = open();
    FUZZ_ASSERT(box->get(QStringLiteral("fuzz_written")) == std::optional<QString>(QStringLiteral("مقدار")));
    FUZZ_ASSERT(box->size() >= before);
    store.closeAll();
}
