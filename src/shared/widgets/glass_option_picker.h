#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/tap_button.h"

#include <QCoro/QCoroTask>

#include <QVariant>

#include <functional>
#include <optional>

class InputDecorator;
class StyledText;

// One choice of the glass option picker. The value may be empty (an empty QVariant or
// text): choosing such an option still reports it, which is how a "no filter" choice clears
// a filter.
struct GlassOption {
    QVariant value;
    QString label;
    std::optional<AppIcon> icon;
    // The nesting level in a folder tree (0 for a flat list).
    int depth = 0;
};

// One row of the picker: a rounded tile (tinted when selected) with the icon, a
// sub-folder arrow for nested options, the label and a check mark when selected. Nested
// options are indented 20 per level at their start.
class GlassOptionTile : public TapButton {
    Q_OBJECT
public:
    GlassOptionTile(const GlassOption &option, bool selected, QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    bool isSelected() const { return isChecked(); }
    // Padding at the start side: 12 + 20 × depth.
    int startPadding() const { return 12 + 20 * m_depth; }
    bool showsSubfolderArrow() const { return m_depth > 0; }
    QColor surfaceColor() const;

    static constexpr int kRadius = 14;
    static constexpr int kColorAnimationMs = 200;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppIcon> m_icon;
    int m_depth;
};

// Opens a glass bottom sheet (at most 0.55 of the window's height) listing the options
// under a title and an optional section label; the option equal to `selected` shows as
// selected. Completes with the value of the option tapped, or with nothing when the sheet
// is dismissed.
QCoro::Task<std::optional<QVariant>> showGlassOptionPicker(QWidget *context, QString title, QList<GlassOption> options,
                                                           std::optional<QVariant> selected, QString sectionLabel = {});

// A field that shows the chosen value inside the input decoration (its label, an icon at
// the start, a chevron at the end) and opens the option picker when tapped; the value
// chosen reaches the selection callback (a dismissed picker reaches nothing).
class GlassOptionField : public TapButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<AppIcon> icon;
        QString valueText;
        bool hasValue = false;
        QString sheetTitle;
        QList<GlassOption> options;
        std::optional<QVariant> selectedValue;
        std::function<void(const QVariant &)> onSelected;
        QString sectionLabel;
    };

    explicit GlassOptionField(Options options, QWidget *parent = nullptr);

    // Shows another value (after the owner took a selection).
    void setValue(const QString &valueText, bool hasValue, std::optional<QVariant> selectedValue);
    // Offers other choices (for lists that arrive after the field is shown).
    void setOptions(QList<GlassOption> options) { m_options.options = std::move(options); }
    const QList<GlassOption> &options() const { return m_options.options; }

    InputDecorator *decorator() const { return m_decorator; }
    StyledText *valueView() const { return m_value; }
    // Opens the picker as a tap does.
    void openPicker();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    class InkLayer;
    static QCoro::Task<void> pick(QPointer<GlassOptionField> self, Options options);

    Options m_options;
    InputDecorator *m_decorator;
    StyledText *m_value;
    InkLayer *m_ink;
};
