#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// The file ids an installment payment carries: stored as a JSON array of integers, read from
// the server's "attachment_file_ids".

// "[]" for no ids, else the compact JSON array.
QString encodeAttachmentFileIds(const QList<qint64> &ids);
// The numbers of a JSON array in order, each cut to its integer part; other elements are
// skipped, and any value that is not an array gives an empty list.
QList<qint64> attachmentFileIdsFromJson(const QJsonValue &value);
// Decodes the text and reads it as above; empty or invalid JSON gives an empty list.
QList<qint64> parseAttachmentFileIdsJson(const QString &text);
