/*
 * Converts lists of file ids to JSON array text and back. Parsing text ends in the same element
 * reader that takes an already decoded value, so both inputs follow one set of rules.
 */
#include "core/files/attachment_file_ids.h"

#include "core/utils/safe_numeric.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QString encodeAttachmentFileIds(const QList<qint64> &ids) {
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        out += QString::number(ids.at(i));
    }
    out += QLatin1Char(']');
    return out;
}

QList<qint64> attachmentFileIdsFromJson(const QJsonValue &value) {
    QList<qint64> ids;
    if (!value.isArray()) return ids;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isDouble()) continue;
        // A whole number is read exactly, even beyond the range a double holds without rounding.
        // One with a fraction, such as 12.7, has no integer form, so the default 12 is taken.
        ids.append(element.toInteger(truncateToInt64(element.toDouble())));
    }
    return ids;
}

QList<qint64> parseAttachmentFileIdsJson(const QString &text) {
    if (text.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    return attachmentFileIdsFromJson(QJsonValue(doc.array()));
}
