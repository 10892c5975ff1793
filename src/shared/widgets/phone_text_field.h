#pragma once

#include "shared/widgets/formatted_line_edit.h"

#include <QWidget>

#include <functional>

class InputDecorator;
class StyledText;

// The mobile-number field: the label "شماره موبایل" above a left-to-right field behind a
// fixed "+98" prefix, in which the user types the ten local digits. Prefix and number show
// in Persian digits; the value holds ASCII ones. A pasted number in any usual form keeps its
// ten local digits and an eleventh typed digit is refused. An error text turns the borders
// red and stands below the field.
class PhoneTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString errorText;
        std::function<void(const QString &)> onChanged;
        // Called on Enter, without the text.
        std::function<void()> onSubmitted;
    };

    explicit PhoneTextField(Options options = {}, QWidget *parent = nullptr);

    FormattedLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text);

    void setErrorText(const QString &text);
    QString errorText() const { return m_errorText; }

    InputDecorator *decorator() const { return m_decorator; }
    StyledText *label() const { return m_label; }
    StyledText *prefix() const { return m_prefix; }
    StyledText *errorLine() const { return m_errorLine; }

private:
    FormattedLineEdit *m_edit;
    InputDecorator *m_decorator;
    StyledText *m_label;
    StyledText *m_prefix;
    StyledText *m_errorLine;
    QString m_errorText;
};
