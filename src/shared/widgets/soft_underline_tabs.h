#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;

// A row of equal-width text tabs over a 1-px rule; the selected tab is bold navy with a
// 3-px underline, and a change of tab slides the look over 180 ms. A tap reports the tab's
// index (also when it is already selected); the owner sets the selected index.
class SoftUnderlineTabs : public QWidget {
    Q_OBJECT
public:
    // Colours and label sizes of the tabs (the defaults are the light page look; the navy
    // covers of the detail pages give their own).
    struct Look {
        QColor selected = QColor::fromRgba(kSelected);
        QColor unselected = QColor::fromRgba(kUnselected);
        QColor indicator = QColor::fromRgba(kSelected);
        QColor rule = QColor::fromRgba(kRule); // invalid: no rule under the tabs
        QColor overlay;                        // hover and focus; invalid: selected at 5 %
        qreal selectedSize = 14;
        int selectedWeight = 700;
        qreal unselectedSize = 14;
        int unselectedWeight = 500;
    };

    struct Options {
        QStringList labels;
        int selectedIndex = 0;
        std::function<void(int)> onChanged;
        // One object name per tab, given to that tab's button.
        QStringList keys;
    };

    static constexpr QRgb kSelected = 0xFF002B5B;
    static constexpr QRgb kUnselected = 0xFF6B7280;
    static constexpr QRgb kRule = 0xFFE2E8F0;
    static constexpr int kAnimationMs = 180;

    explicit SoftUnderlineTabs(Options options, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    int count() const { return int(m_tabs.size()); }
    QAbstractButton *tab(int index) const { return m_tabs.value(index); }
    // How far tab `index` shows as selected now (0..1; 1 once the change has settled).
    qreal selection(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Tab;
    QList<QAbstractButton *> m_tabs;
    int m_selected;
    std::function<void(int)> m_onChanged;
    Look m_look;
};
