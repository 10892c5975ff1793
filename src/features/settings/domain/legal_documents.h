#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One numbered section of a legal document.
struct LegalSection {
    QString title;
    QStringList paragraphs;
    QStringList bullets;
};

// A legal document built into the application: nothing is fetched.
struct LegalDocument {
    QString title;
    QString intro;
    QString revised;
    QList<LegalSection> sections;
};

namespace LegalDocuments {
const LegalDocument &termsOfService();
const LegalDocument &privacyPolicy();
// The rights notice below both documents.
QString rightsNotice();
} // namespace LegalDocuments
