#include "core/storage/chunked_secret_store.h"

#include "core/crypto/secure_random.h"

#include <QStringList>

#include <exception>

namespace {

// A stored value that begins with this character is a head naming its parts; texts that
// begin with it themselves are always stored split, so no plain value is mistaken for one.
constexpr QChar kHeadMark = QChar(0x0001);
const QString kHeadTag = QStringLiteral("chunks");
constexpr int kMaxParts = 4096;

} // namespace

QStringList ChunkedSecretStore::split(const QString &value, int maxBytes) {
    const QByteArray utf8 = value.toUtf8();
    QStringList pieces;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min<qsizetype>(start + maxBytes, utf8.size());
        // Step back over continuation bytes so no character is cut in two.
        while (end < utf8.size() && end > start && (quint8(utf8.at(end)) & 0xC0) == 0x80) --end;
        pieces.append(QString::fromUtf8(utf8.mid(start, end - start)));
        start = end;
    }
    if (pieces.isEmpty()) pieces.append(QString());
    return pieces;
}

std::optional<ChunkedSecretStore::Head> ChunkedSecretStore::parseHead(const QString &stored) {
    if (!stored.startsWith(kHeadMark)) return std::nullopt;
    const QStringList fields = stored.mid(1).split(QLatin1Char('/'));
    bool ok = false;
    const int parts = fields.size() == 3 ? fields.at(2).toInt(&ok) : 0;
    if (fields.size() != 3 || fields.at(0) != kHeadTag || fields.at(1).isEmpty() || !ok || parts < 1 ||
        parts > kMaxParts)
        throw SecureStorageError("secure storage value is damaged");
    return Head{fields.at(1), parts};
}

QString ChunkedSecretStore::partKey(const QString &key, const QString &generation, int index) {
    return key + QLatin1Char('~') + generation + QLatin1Char('.') + QString::number(index);
}

QCoro::Task<ChunkedSecretStore::Head> ChunkedSecretStore::knownHead(QString key) {
    if (auto it = m_heads.constFind(key); it != m_heads.constEnd()) co_return *it;
    const std::optional<QString> stored = co_await kAppSecureStorage().read(key);
    Head head;
    if (stored) {
        try {
            head = parseHead(*stored).value_or(Head{});
        } catch (const SecureStorageError &) {
            head = Head{}; // a damaged head has no parts we could find
        }
    }
    m_heads.insert(key, head);
    co_return head;
}

QCoro::Task<void> ChunkedSecretStore::removeParts(QString key, Head head) {
    // Best effort: a part left behind is unreachable and harmless.
    for (int i = 0; i < head.parts; ++i) {
        try {
            co_await kAppSecureStorage().remove(partKey(key, head.generation, i));
        } catch (...) {
        }
    }
}

QCoro::Task<std::optional<QString>> ChunkedSecretStore::read(QString key) {
    const std::optional<QString> stored = co_await kAppSecureStorage().read(key);
    if (!stored) {
        m_heads.insert(key, Head{});
        co_return std::nullopt;
    }
    const std::optional<Head> head = parseHead(*stored);
    if (!head) {
        m_heads.insert(key, Head{});
        co_return stored;
    }
    QString value;
    for (int i = 0; i < head->parts; ++i) {
        const std::optional<QString> part = co_await kAppSecureStorage().read(partKey(key, head->generation, i));
        if (!part) throw SecureStorageError("secure storage value is incomplete");
        value += *part;
    }
    m_heads.insert(key, *head);
    co_return value;
}

QCoro::Task<void> ChunkedSecretStore::write(QString key, QString value) {
    const Head old = co_await knownHead(key);
    const bool fits = value.toUtf8().size() <= kMaxEntryBytes && !value.startsWith(kHeadMark);
    if (fits) {
        co_await kAppSecureStorage().write(key, value);
        m_heads.insert(key, Head{});
        if (!old.generation.isEmpty()) co_await removeParts(key, old);
        co_return;
    }
    const QStringList pieces = split(value);
    if (pieces.size() > kMaxParts) throw SecureStorageError("secure storage value is too large");
    Head next{QString::fromLatin1(secureRandomBytes(4).toHex()), int(pieces.size())};
    if (next.generation == old.generation) next.generation = QString::fromLatin1(secureRandomBytes(4).toHex());
    std::exception_ptr failure;
    int written = 0;
    bool headSent = false;
    try {
        for (; written < pieces.size(); ++written)
            co_await kAppSecureStorage().write(partKey(key, next.generation, written), pieces.at(written));
        const QString head = QString(kHeadMark) + kHeadTag + QLatin1Char('/') + next.generation + QLatin1Char('/') +
                             QString::number(next.parts);
        headSent = true;
        co_await kAppSecureStorage().write(key, head);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Unless the head may have gone out, the key still names the old value: drop what
        // was written of the new one. Either way, the key is read afresh next time.
        m_heads.remove(key);
        if (!headSent) {
            const Head partial{next.generation, written}; // named: see CONTRIBUTING on GCC 12
            co_await removeParts(key, partial);
        }
        std::rethrow_exception(failure);
    }
    m_heads.insert(key, next);
    if (!old.generation.isEmpty()) co_await removeParts(key, old);
}

QCoro::Task<void> ChunkedSecretStore::remove(QString key) {
    const Head old = co_await knownHead(key);
    co_await kAppSecureStorage().remove(key);
    m_heads.insert(key, Head{});
    if (!old.generation.isEmpty()) co_await removeParts(key, old);
}
