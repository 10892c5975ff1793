#pragma once

#include "shared/theme/tessaro_theme_colors.h"
#include "shared/theme/text_style.h"

#include <QColor>
#include <QMarginsF>

#include <limits>
#include <optional>

class QApplication;
class QWidget;

// The colour scheme of the theme.
struct AppColorScheme {
    bool dark = false;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor secondaryContainer, onSecondaryContainer;
    QColor error, onError;
    QColor surface, onSurface;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor background, onBackground;
    std::optional<QColor> onSurfaceVariant; // none in this theme: on-surface stands in
    QColor onSurfaceVariantOrOnSurface() const { return onSurfaceVariant.value_or(onSurface); }
};

inline constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

// One border of a text field; `none` draws no side.
struct InputBorderStyle {
    qreal radius = 12;
    qreal width = 1;
    QColor color;
    bool none = false;
    bool stateColor = false; // the toolkit's own state colour (the desktop base border)
};

// Component settings of the theme: only the values that set the look.
struct AppBarStyle {
    QColor background, foreground;
    qreal elevation = 0, scrolledUnderElevation = 1;
    QColor shadow;
    bool centerTitle = true;
    TextStyle titleStyle;
    std::optional<QColor> bottomBorder; // 1-px line under the bar
};
struct CardStyle {
    QColor color;
    qreal elevation = 0;
    QColor shadow;
    QMarginsF margin{16, 8, 16, 8};
    qreal radius = 16;
    QColor side;
    qreal sideWidth = 1;
};
struct ButtonStyle {
    QColor background, foreground;
    QColor disabledBackground, disabledForeground;
    QColor side; // outlined buttons only
    qreal sideWidth = 0;
    qreal radius = 12;
    qreal minimumWidth = kUnbounded; // kUnbounded = the full available width
    qreal minimumHeight = 52;
    TextStyle textStyle;
};
struct TextButtonStyle {
    QColor foreground;
    TextStyle textStyle;
    qreal radius = 8;
};
struct InputStyle {
    QColor fill;
    qreal contentPadding = 16;
    bool dense = false;
    TextStyle label, hint, error;
    QColor iconColor;
    InputBorderStyle base, enabled, focused, errorBorder, focusedError;
};
struct TextSelectionStyle {
    QColor cursor, selection, handle;
};
struct BottomNavigationStyle {
    QColor background;
    qreal elevation = 8;
    QColor selected, unselected;
    TextStyle selectedLabel, unselectedLabel;
};
struct SnackBarStyle {
    QColor background, action;
    TextStyle content;
    qreal radius = 12;
    bool floating = true;
};
struct TabBarStyle {
    QColor indicator, selectedLabel, unselectedLabel, divider;
};
struct DividerStyle {
    QColor color;
    qreal thickness = 1;
    qreal space = 0;
};
struct ChipStyle {
    QColor background, selected, checkMark, side;
    QMarginsF padding{12, 8, 12, 8};
    qreal radius = 20;
    TextStyle label, selectedLabel;
};
struct ProgressStyle {
    QColor color, linearTrack;
};
struct SwitchStyle {
    QColor thumbOn, thumbOff, trackOn, trackOff;
};
struct ListTileStyle {
    QColor icon, text;
    TextStyle subtitle;
};
struct BottomSheetStyle {
    QColor background;
    qreal elevation = 8;
    qreal topRadius = 28;
    qreal maxWidth = kUnbounded;
};
struct DialogStyle {
    QColor background;
    qreal elevation = 8;
    QColor shadow;
    qreal radius = 24;
    qreal maxWidth = kUnbounded;
    TextStyle title, content;
};
struct TooltipStyle {
    QColor background;
    qreal radius = 12;
    qreal maxWidth = 300;
    QMarginsF padding{14, 10, 14, 10};
    qreal horizontalMargin = 24;
    TextStyle text;
    int waitMs = 500;
    int showMs = 4000;
};
struct ScrollbarStyle {
    bool interactive = false;
    qreal thickness = 0;   // 0 = the toolkit's default
    qreal thumbRadius = 0; // 0 = the toolkit's default
};
struct DataTableStyle {
    std::optional<QColor> headingRowColor;
    qreal headingRowHeight = 56;
    qreal horizontalMargin = 24;
    qreal columnSpacing = 56;
    qreal dividerThickness = 1;
    qreal dataRowMinHeight = 48;
    qreal dataRowMaxHeight = 48;
};

// The application's theme.
struct ThemeData {
    AppColorScheme colorScheme;
    AppTextTheme textTheme;
    QColor pageBackground;        // transparent in the plain theme
    bool standardDensity = false; // the desktop tuning asks for standard density
    int themeAnimationMs = 200;   // theme changes animate linearly over this time
    std::optional<TessaroThemeColors> extension;

    AppBarStyle appBar;
    CardStyle card;
    ButtonStyle elevatedButton, outlinedButton;
    TextButtonStyle textButton;
    InputStyle input;
    TextSelectionStyle textSelection;
    BottomNavigationStyle bottomNavigation;
    SnackBarStyle snackBar;
    TabBarStyle tabBar;
    DividerStyle divider;
    ChipStyle chip;
    ProgressStyle progress;
    SwitchStyle switchStyle;
    ListTileStyle listTile;
    BottomSheetStyle bottomSheet;
    DialogStyle dialog;
    TooltipStyle tooltip;
    ScrollbarStyle scrollbar;
    DataTableStyle dataTable;
};

class AppTheme {
public:
    // The plain light theme (the start-up splash uses it as is).
    static ThemeData buildTheme();
    // The theme of the routed application: desktopWorkspaceTheme(buildTheme()), used
    // for both the light and the dark theme, theme mode fixed to light.
    static const ThemeData &routedTheme();
    // The theme views read. It is the routed theme; there is no other at run time.
    static const ThemeData &current() { return routedTheme(); }
};

// `base` with the desktop overrides (page colour, density, button minimum sizes, app bar,
// card, text field, dialog, bottom sheet, tooltip, scrollbar and data table).
ThemeData desktopWorkspaceTheme(const ThemeData &base);

// A widget property (int, milliseconds) that sets the hover wait before its tooltip shows.
inline constexpr char kTooltipWaitProperty[] = "tooltipWaitMs";

// Applies the theme to the application: right-to-left layout, the palette, the Vazirmatn
// body font and the tooltip delays. Call once after the application fonts are registered.
void applyApplicationTheme(QApplication &app, const ThemeData &theme = AppTheme::current());

// Theme look-ups by which views pick colours.
struct TessaroThemeContext {
    static TessaroThemeColors qivColors(const ThemeData &theme = AppTheme::current());
    static QColor appBorder(const ThemeData &theme = AppTheme::current());
    static QColor appOnSurface(const ThemeData &theme = AppTheme::current());
    static bool isDarkTheme(const ThemeData &theme = AppTheme::current());
};

struct ThemedAppText {
    // The style recoloured for the theme: no colour or the main text colour becomes the
    // on-surface colour; the secondary and muted text colours become the theme's own.
    static TextStyle adaptToTheme(const TextStyle &style, const ThemeData &theme = AppTheme::current());
};
