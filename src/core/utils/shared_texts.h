#pragma once

#include <QSet>
#include <QString>

// Texts that repeat over many rows or records (kinds, statuses, hashes), kept once: a text
// met again shares the copy kept the first time, so a long list holds one allocation per
// distinct text instead of one per field.
class SharedTexts {
public:
    QString operator()(const QString &text) {
        const auto found = m_texts.constFind(text);
        return found != m_texts.constEnd() ? *found : *m_texts.insert(text);
    }

private:
    QSet<QString> m_texts;
};
