#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class FormattedLineEdit;
class QVariantAnimation;

// The one-time-code entry: a row of digit boxes drawn over one hidden field that takes
// every tap and keystroke. The field keeps ASCII digits only (Persian and Arabic-Indic
// digits are turned into them), at most `length`; the boxes show the digits left to right
// whatever the page's direction, and the box after the last digit is outlined while the
// field has focus. Every edit reports the digits; a full code is reported once, until the
// code changes.
class OtpInputRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int length = 6;
        std::function<void(const QString &)> onCompleted;
        std::function<void(const QString &)> onChanged;
    };

    explicit OtpInputRow(Options options, QWidget *parent = nullptr);

    // Puts a code that arrived from elsewhere (an SMS) into the row: its ASCII digits, at
    // most `length`, then reports it as an edit would.
    void fill(const QString &code);

    QString code() const;
    int length() const { return m_length; }
    FormattedLineEdit *field() const { return m_field; }

    // Side of one box in a row `width` wide: (width − 72) / 6 within 40..56.
    static int boxSide(int width);
    // The box outlined now (none without focus).
    std::optional<int> activeBox() const;
    // The rectangle of box `index` (0 is the leftmost).
    QRect boxRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return boxSide(width); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kBoxPadding = 6;
    static constexpr int kBorderAnimationMs = 120;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void notify(const QString &code);
    void followActiveBox();

    int m_length;
    std::function<void(const QString &)> m_onCompleted;
    std::function<void(const QString &)> m_onChanged;
    FormattedLineEdit *m_field;
    std::optional<QString> m_lastCompleted;
    std::optional<int> m_shownActive;    // the box the border animates toward
    std::optional<int> m_previousActive; // the box it animates away from
    qreal m_borderProgress = 1;
    QVariantAnimation *m_borderAnimation;
    bool m_autofocused = false;
};
