#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class AppButton;

// The one-field text prompt of the quick record actions (direct SMS, new folder, rename).
// It closes its route with the trimmed text; a blank text closes it only when accepted.
class QuickTextPromptDialog : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString title;
        QString label;
        QString hint;
        QString initialValue;
        QString confirmLabel;
        int maxLength = 128;
        int lines = 1;
        bool acceptEmpty = false;
        QWidget *block = nullptr; // shown above the field
    };

    explicit QuickTextPromptDialog(Settings settings, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // Confirms as the filled button does.
    void confirm();

private:
    Settings m_settings;
    QLineEdit *m_field;
};
