#pragma once

#include "features/settings/domain/legal_documents.h"

#include <QWidget>

// A legal document's page: the header card (title, last revision, intro), one numbered card
// per section and the rights notice. Opens without a signed-in account.
class LegalDocumentScreen : public QWidget {
    Q_OBJECT
public:
    explicit LegalDocumentScreen(const LegalDocument &document, QWidget *parent = nullptr);
};

class TermsOfServiceScreen : public LegalDocumentScreen {
    Q_OBJECT
public:
    explicit TermsOfServiceScreen(QWidget *parent = nullptr);
};

class PrivacyPolicyScreen : public LegalDocumentScreen {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget *parent = nullptr);
};
