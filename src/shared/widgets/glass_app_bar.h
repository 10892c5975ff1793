#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class StyledText;

// The app bar of nearly every screen: a 56-high toolbar with an optional leading view, a
// title at the start side (24 from its neighbours), actions at the end, and an optional
// bottom part below it.
class GlassAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 56;
    static constexpr int kTitleSpacing = 24;
    static constexpr int kLeadingWidth = 56;

    struct Options {
        QWidget *title = nullptr;
        QList<QWidget *> actions;
        QWidget *leading = nullptr;
        QWidget *bottom = nullptr;
        int bottomHeight = 0;
        bool automaticallyImplyLeading = true;
        std::optional<QColor> backgroundColor;
        std::optional<QColor> foregroundColor;
        qreal elevation = 0;
        // Size and colour for the bar's own icons (the leading view's); default 24 px in
        // the foreground colour.
        std::optional<qreal> iconSize;
        std::optional<QColor> iconColor;
    };

    // Builds the automatic back button of a bar (nullptr when the page cannot go back).
    using LeadingFactory = std::function<QWidget *(GlassAppBar *bar, const QColor &foreground)>;
    // The navigation layer installs the factory of its back button here.
    static void setAutomaticLeadingFactory(LeadingFactory factory);

    explicit GlassAppBar(Options options, QWidget *parent = nullptr);

    // A title text in the bar's title style (16 bold, line height 1.4) and the foreground colour.
    static StyledText *titleText(const QString &text, const QColor &foreground = QColor::fromRgba(0xFF0F1B33));

    // The bar's height: 56 plus the bottom part's preferred height.
    int preferredHeight() const { return kToolbarHeight + (m_options.bottom ? m_options.bottomHeight : 0); }
    QColor foregroundColor() const;
    QColor backgroundColor() const;
    QWidget *leading() const { return m_leading; }
    QWidget *title() const { return m_options.title; }
    const QList<QWidget *> &actions() const { return m_options.actions; }
    QWidget *bottom() const { return m_options.bottom; }
    qreal elevation() const { return m_scrolledUnder ? 0.5 : m_options.elevation; }

    // Content scrolls under the bar (elevation 0.5, shadow 0x120A2A6B).
    void setScrolledUnder(bool scrolledUnder);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, preferredHeight()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setLeading(QWidget *leading, bool applyIconTheme);
    void applyIconTheme(QWidget *root, qreal size, const QColor &color);

    Options m_options;
    QHBoxLayout *m_toolbar;
    QWidget *m_leadingSlot;
    QPointer<QWidget> m_leading;
    bool m_leadingResolved = false;
    bool m_scrolledUnder = false;
};
