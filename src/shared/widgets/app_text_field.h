#pragma once

#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/input_decorator.h"

#include <functional>
#include <optional>

// The labelled, filled one-line field of the forms: the theme's input decoration around an
// editor in 16-px Vazirmatn. The calling screen reads and sets the text through lineEdit().
class AppTextField : public InputDecorator {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> labelText;
        std::optional<QString> hintText;
        std::optional<QString> errorText;
        QString text;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        bool readOnly = false;
        // With input formatters the formatters limit the length; otherwise the editor cuts
        // the text at this many characters.
        std::optional<int> maxLength;
        // An icon at the box's start edge (the field takes ownership).
        QWidget *prefixIcon = nullptr;
        QWidget *suffixIcon = nullptr;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onTap;
        std::function<void(const QString &)> onSubmitted;
        QList<FormattedLineEdit::Formatter> inputFormatters;
        // How the value's digits are shown (Persian, an amount grouped); text() stays ASCII.
        DigitDisplay digitDisplay = DigitDisplay::asTyped;
        Qt::Alignment textAlign = Qt::AlignLeading;
        std::optional<Qt::LayoutDirection> textDirection;
        // A compact box (see InputDecorator::Options::isDense).
        bool isDense = false;
    };

    // The alignment of a field for Persian text (with textDirection right to left): its text
    // stands at the editor's right edge. Qt::AlignRight alone would mean the left edge in a
    // right-to-left editor.
    static constexpr Qt::Alignment kRightToLeftTextAlign = Qt::AlignRight | Qt::AlignAbsolute;

    explicit AppTextField(Options options, QWidget *parent = nullptr);

    FormattedLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    // The text style of the editor: Vazirmatn 16, weight 400, line height 1.6.
    static TextStyle editorStyle();

private:
    FormattedLineEdit *m_edit;
};
