#pragma once

#include "shared/responsive/width_switch.h"
#include "shared/theme/material_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AccountSwitcherWidget;
class CompactIconButton;
class ProviderContainer;
class QAbstractScrollArea;

// What the home header's optional primary button shows and does.
struct HomeHeaderPrimaryAction {
    QString label;
    AppIcon icon;
    std::function<void()> onPressed;
};

// The header's primary action: a filled button in the theme's colours, the icon at 18
// before the label, at least 44 high, with 4 before and 8 after it.
class HomeHeaderPrimaryButton : public QWidget {
    Q_OBJECT
public:
    explicit HomeHeaderPrimaryButton(HomeHeaderPrimaryAction action, QWidget *parent = nullptr);
    QWidget *button() const { return m_button; }

private:
    QWidget *m_button;
};

// The bar of the home pages: the account switcher at the start, then the optional primary
// button and the icon buttons (update check with a dot while an update is known, the
// mobile application in narrow windows with the side navigation, notifications). With
// desktop space it is a 64-high row; otherwise a 56-high bar.
class HomeHeaderBar : public WidthSwitchView {
    Q_OBJECT
public:
    enum Form { narrow = 0, narrowWithSideNav = 1, desktop = 2 };

    // The update check and the mobile application dialog, installed at start-up by the
    // services that own them (both do nothing until installed).
    struct Actions {
        std::function<void(QWidget *context, ProviderContainer *container)> checkForAppUpdate;
        std::function<void(QWidget *context, ProviderContainer *container)> showMobileAppDownloadSheet;
    };
    static void setActions(Actions actions);
    static const Actions &actions();

    // Reads `container`, or the application's registry when none is given.
    explicit HomeHeaderBar(std::optional<HomeHeaderPrimaryAction> primaryButton = std::nullopt,
                           ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // Whether the last version check reported an update.
    bool updateBadge() const { return m_updateBadge; }
    // The buttons of the form shown now (none when that form has no such button).
    CompactIconButton *updateButton() const;
    CompactIconButton *notificationsButton() const;
    CompactIconButton *mobileAppButton() const;
    HomeHeaderPrimaryButton *primaryButton() const;
    AccountSwitcherWidget *accountSwitcher() const;

private:
    QWidget *build(int form);
    CompactIconButton *iconButton(const QString &tooltip, const char *icon, std::function<void()> onPressed, bool badge,
                                  const char *key);
    template<typename T>
    T *find(const char *key) const;

    std::optional<HomeHeaderPrimaryAction> m_primary;
    QPointer<ProviderContainer> m_container;
    bool m_updateBadge = false;
};

// The pinned bar of a scrolling home page holding the header bar: the surface colour,
// `toolbarHeight` high, with a faint shadow once content scrolls under it.
class HomeDashboardSliverAppBar : public QWidget {
    Q_OBJECT
public:
    HomeDashboardSliverAppBar(qreal toolbarHeight, std::optional<HomeHeaderPrimaryAction> primaryButton = std::nullopt,
                              ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    HomeHeaderBar *headerBar() const { return m_bar; }
    // Elevation 0, or 0.5 while content scrolls under the bar.
    qreal elevation() const { return m_scrolledUnder ? 0.5 : 0; }
    void setScrolledUnder(bool scrolledUnder);
    // Follows the vertical scroll of `area` (scrolled under when it is not at the top).
    void attachScrollArea(QAbstractScrollArea *area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HomeHeaderBar *m_bar;
    bool m_scrolledUnder = false;
};
