#pragma once

#include "shared/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class StyledText;

// The frame of the kit's text fields as the theme's input decoration draws it: a filled box
// with rounded corners around an editor, an optional prefix and suffix beside it, a label
// that rests on the empty editor and floats above it once the editor has focus or content,
// a hint in the empty editor while the label floats, and an optional error line below the
// box. The editor is named for assistive technology by the label and described by the hint,
// or by the error while one shows. The border follows the state: enabled, focused, error, focused error, or the base
// border of a disabled field.
class InputDecorator : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        // The prefix stands at the box's start edge and brings its own padding.
        QWidget *prefix = nullptr;
        QWidget *suffix = nullptr;
        // The label always floats (for editors that always show a value).
        bool labelAlwaysFloats = false;
        std::optional<QColor> fill; // the theme's input fill by default
        // A compact box: 10 at the sides and 8 above and below the editor.
        bool isDense = false;
    };

    // Takes ownership of the editor, the prefix and the suffix.
    InputDecorator(QWidget *editor, Options options, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    QWidget *box() const;
    // Replaces the label (a field whose meaning follows another choice of the form); the
    // editor's accessible name follows it.
    void setLabel(const QString &label);
    const QString &label() const { return m_options.label; }

    // A non-empty error text turns the borders to error and describes the editor; with
    // `showLine` it also stands in the error line below the box (a field that shows its
    // error elsewhere passes false).
    void setErrorText(const QString &text, bool showLine = true);
    QString errorText() const { return m_errorText; }
    StyledText *errorLine() const { return m_errorLine; }
    // A counter at the end of the line below the box ("12/128"); none when empty.
    void setCounterText(const QString &text);
    StyledText *counterLine() const { return m_counterLine; }
    bool hasErrorBorders() const { return !m_errorText.isEmpty(); }

    // For editors other than a line edit: whether the editor shows content.
    void setHasContent(bool hasContent);
    // Draws the box as focused (for an editor that is itself a button, such as a picker).
    void setFocusShown(bool focused);

    bool isFocused() const;
    bool hasContent() const;
    bool isLabelFloating() const;
    // The direction the label reads in: its own language's (by its first letter that has
    // one), whatever the box's layout direction; the box's for a label without letters.
    Qt::LayoutDirection labelDirection() const;
    // The border drawn now.
    InputBorderStyle currentBorder() const;
    QColor fillColor() const;
    // The colour of the label as drawn now.
    QColor labelColor() const;

    static constexpr qreal kFloatingLabelSize = 12;
    // Extra room kept below the field when it scrolls into view on focus.
    static constexpr int kScrollPaddingBottom = 120;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Box;
    void updateMargins();
    void refresh();
    void scrollIntoView();

    Options m_options;
    QPointer<QWidget> m_editor;
    Box *m_box = nullptr;
    QHBoxLayout *m_row = nullptr;
    StyledText *m_errorLine = nullptr;
    StyledText *m_counterLine = nullptr;
    QString m_errorText;
    bool m_hasContent = false;
    bool m_focusShown = false;
};
