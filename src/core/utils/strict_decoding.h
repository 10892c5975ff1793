#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <optional>

// The text of UTF-8 bytes, or none when they are not valid UTF-8. A leading byte-order mark
// is kept as a character.
inline std::optional<QString> decodeUtf8Strict(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The bytes of standard base64 text, or none when the text holds anything else (characters
// outside the base64 alphabet, or outside Latin-1, never decode).
inline std::optional<QByteArray> decodeBase64Strict(const QString &text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}
