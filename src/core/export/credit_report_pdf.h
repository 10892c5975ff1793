#pragma once

#include "core/export/pdf_document.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QRgb>

// The server's credit report data of a person or a company as a printable A4 document
// that flows over as many pages as it needs. A value of another JSON type than the one a
// key holds makes the build fail with TypeError.
class CreditReportPdf {
public:
    static QCoro::Task<QByteArray> buildBytes(QJsonObject json);
    // The document's model, as buildBytes draws it.
    static pdf::Document buildDocument(const QJsonObject &json);
    // The colour of a grade by its first character (case-sensitive).
    static QRgb gradeColor(const QString &grade);
};
