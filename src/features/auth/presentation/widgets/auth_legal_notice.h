#pragma once

#include <QLabel>

// The line under the sign-in controls with the links to the terms and the privacy policy:
// the two links alone, or inside the sentence that accepting them takes.
class AuthLegalNotice : public QLabel {
    Q_OBJECT
public:
    AuthLegalNotice(bool isSignup, bool linksOnly, bool onDarkBackground, QWidget *parent = nullptr);

    // The whole sentence as read aloud (the two links alone when only they are shown).
    QString sentence() const { return m_sentence; }

    // Opens the page of a link: "terms" or "privacy".
    void openLink(const QString &link);

private:
    QString m_sentence;
};
