/*
 * Builds the application's look as one ThemeData value and hands part of it to Qt. buildTheme
 * fills the plain light theme, desktopWorkspaceTheme copies a theme and overrides some fields, and
 * routedTheme keeps the combination in a static that AppTheme::current returns.
 * applyApplicationTheme passes the layout direction, style, palette and fonts to the application,
 * while component settings such as buttons and cards stay plain data for drawing code to read. The
 * look-ups at the end pick colours from a given theme, and adaptToTheme recolours text by
 * comparing exact palette values.
 */
#include "shared/theme/app_theme.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QToolTip>

namespace {

// fromRgba keeps the alpha byte, which the translucent shadow values below depend on; the QColor
// constructor taking a QRgb would ignore it and give an opaque colour.
QColor c(QRgb argb) { return QColor::fromRgba(argb); }

// Sets no colour, so a caller that needs a fixed one must chain withColor.
TextStyle style(qreal size, int weight, qreal height, qreal letterSpacing = 0) {
    TextStyle s;
    s.fontSize = size;
    s.weight = weight;
    s.height = height;
    s.letterSpacing = letterSpacing;
    return s;
}

// The display and body styles carry the main text colour; the headline, title and label styles are
// left without one. A user of those adds the colour itself, as buildTheme does for the app bar and
// dialog titles, or passes the style through adaptToTheme, which fills in the on-surface colour.
AppTextTheme buildTextTheme() {
    const QColor text = c(AppPalette::text);
    AppTextTheme t;
    t.displayLarge = style(32, 700, 1.3).withColor(text);
    t.displayMedium = style(26, 700, 1.3).withColor(text);
    t.headlineLarge = style(22, 700, 1.4);
    t.headlineMedium = style(18, 700, 1.4);
    t.headlineSmall = style(16, 700, 1.4);
    t.titleLarge = style(16, 700, 1.5);
    t.titleMedium = style(14, 700, 1.5);
    t.titleSmall = style(13, 700, 1.5);
    t.bodyLarge = style(16, 400, 1.6).withColor(text);
    t.bodyMedium = style(14, 400, 1.6).withColor(text);
    t.bodySmall = style(12, 400, 1.6).withColor(text);
    t.labelLarge = style(14, 700, 0, 0.1);
    t.labelMedium = style(12, 700, 0, 0.1);
    t.labelSmall = style(11, 400, 0, 0.1);
    return t;
}

// The toolkit's tooltip delays come from the style; a widget may ask for its own wait with
// the property named by kTooltipWaitProperty.
class TessaroStyle : public QProxyStyle {
public:
    // No base style is passed on, so QProxyStyle wraps the default style and everything not
    // overridden here looks as it does there.
    TessaroStyle(int tooltipWaitMs) : m_tooltipWaitMs(tooltipWaitMs) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) {
            // Qt may ask for a hint without a widget, hence the null check. A property that was
            // never set reads as an invalid QVariant and gives the theme's wait. One set to 0 is
            // valid and shows the tooltip without a wait; a value that cannot be converted to int
            // also gives 0.
            const QVariant own = widget ? widget->property(kTooltipWaitProperty) : QVariant();
            return own.isValid() ? own.toInt() : m_tooltipWaitMs;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    // Copied when the style is created, so a later change of the theme's wait takes effect only
    // with a new style.
    int m_tooltipWaitMs;
};

} // namespace

ThemeData AppTheme::buildTheme() {
    ThemeData t;
    const QColor white = c(AppPalette::white);
    const QColor text = c(AppPalette::text);
    const QColor navy = c(AppPalette::navy);
    const QColor primary = c(AppPalette::primary);
    const QColor secondaryText = c(AppPalette::secondaryText);
    const QColor muted = c(AppPalette::mutedText);
    const QColor border = c(AppPalette::border);
    const QColor error = c(AppPalette::error);

    t.colorScheme = AppColorScheme{
        .dark = false,
        .primary = primary,
        .onPrimary = white,
        .secondary = c(AppPalette::secondary),
        .onSecondary = white,
        .secondaryContainer = navy,
        .onSecondaryContainer = white,
        .error = error,
        .onError = white,
        .surface = white,
        .onSurface = text,
        .surfaceContainerHighest = c(AppPalette::fieldFill),
        .outline = border,
        .background = white,
        .onBackground = c(AppPalette::black),
        .onSurfaceVariant = std::nullopt,
    };
    // Must be filled before the app bar and dialog below, which copy headlineSmall and bodyMedium
    // out of it.
    t.textTheme = buildTextTheme();
    // Alpha 0 stands for "no page colour": applyApplicationTheme then falls back to the scheme's
    // background, white here. The desktop theme replaces it with an opaque colour.
    t.pageBackground = QColor(0, 0, 0, 0);
    t.extension = TessaroThemeColors::light();

    // The shadow is the deepNavy RGB with alpha 0x14, that is 20 of 255 or about 8 %. The card's
    // 0x12 below is 18 of 255, about 7 %.
    t.appBar = AppBarStyle{.background = white,
                           .foreground = text,
                           .elevation = 0,
                           .scrolledUnderElevation = 1,
                           .shadow = c(0x140A2A6B),
                           .centerTitle = true,
                           .titleStyle = t.textTheme.headlineSmall.withColor(text),
                           .bottomBorder = std::nullopt};
    t.card = CardStyle{.color = white,
                       .elevation = 0,
                       .shadow = c(0x120A2A6B),
                       .margin = QMarginsF(16, 8, 16, 8),
                       .radius = 16,
                       .side = border,
                       .sideWidth = 1};

    // Shared by the filled and the outlined button, and without a colour because each ButtonStyle
    // holds its own enabled and disabled foreground.
    TextStyle buttonText = style(16, 700, 1.0, 0.3);
    // The minimum width is infinity, so layout code has to test for kUnbounded before turning it
    // into a pixel count. desktopWorkspaceTheme sets it to 0.
    t.elevatedButton = ButtonStyle{.background = navy,
                                   .foreground = white,
                                   .disabledBackground = border,
                                   .disabledForeground = muted,
                                   .side = QColor(),
                                   .sideWidth = 0,
                                   .radius = 12,
                                   .minimumWidth = kUnbounded,
                                   .minimumHeight = 52,
                                   .textStyle = buttonText};
    t.outlinedButton = ButtonStyle{.background = QColor(0, 0, 0, 0),
                                   .foreground = primary,
                                   .disabledBackground = QColor(0, 0, 0, 0),
                                   .disabledForeground = muted,
                                   .side = primary,
                                   .sideWidth = 1.5,
                                   .radius = 12,
                                   .minimumWidth = kUnbounded,
                                   .minimumHeight = 52,
                                   .textStyle = buttonText};
    t.textButton = TextButtonStyle{.foreground = primary, .textStyle = style(14, 700, 0, 0.1), .radius = 8};

    // The states differ by side width and colour: 1 px at rest, 2 px with focus, in the error
    // colour when the input is invalid. The base border has no side, so its unset colour is not
    // needed.
    t.input = InputStyle{
        .fill = c(AppPalette::fieldFill),
        .contentPadding = 16,
        .dense = false,
        .label = style(14, 400, 1.6).withColor(secondaryText),
        .hint = style(14, 400, 1.5).withColor(muted),
        .error = style(11, 400, 0).withColor(error),
        .iconColor = secondaryText,
        .base = InputBorderStyle{.radius = 12, .width = 0, .color = QColor(), .none = true},
        .enabled = InputBorderStyle{.radius = 12, .width = 1, .color = border},
        .focused = InputBorderStyle{.radius = 12, .width = 2, .color = navy},
        .errorBorder = InputBorderStyle{.radius = 12, .width = 1, .color = error},
        .focusedError = InputBorderStyle{.radius = 12, .width = 2, .color = error},
    };
    // An opacity of 0.25 becomes alpha 64 (63.75 rounded), so the selected text shows through the
    // navy.
    t.textSelection = TextSelectionStyle{.cursor = navy, .selection = withOpacity(navy, 0.25), .handle = navy};
    t.bottomNavigation = BottomNavigationStyle{.background = white,
                                               .elevation = 8,
                                               .selected = primary,
                                               .unselected = secondaryText,
                                               .selectedLabel = style(11, 700, 0),
                                               .unselectedLabel = style(11, 400, 0)};
    // Inverted against the page: the dark text colour is the background, and the content is white.
    t.snackBar = SnackBarStyle{.background = text,
                               .action = c(AppPalette::amber),
                               .content = style(14, 400, 1.6).withColor(white),
                               .radius = 12,
                               .floating = true};
    t.tabBar =
        TabBarStyle{.indicator = navy, .selectedLabel = navy, .unselectedLabel = secondaryText, .divider = border};
    t.divider = DividerStyle{.color = c(AppPalette::divider), .thickness = 1, .space = 0};
    // Both labels have the same size, weight and spacing, so selecting a chip changes its colours
    // but not its text width.
    t.chip = ChipStyle{.background = white,
                       .selected = navy,
                       .checkMark = white,
                       .side = border,
                       .padding = QMarginsF(12, 8, 12, 8),
                       .radius = 20,
                       .label = style(12, 600, 0, 0.1).withColor(text),
                       .selectedLabel = style(12, 600, 0, 0.1).withColor(white)};
    t.progress = ProgressStyle{.color = primary, .linearTrack = border};
    t.switchStyle =
        SwitchStyle{.thumbOn = primary, .thumbOff = muted, .trackOn = withOpacity(primary, 0.35), .trackOff = border};
    t.listTile =
        ListTileStyle{.icon = primary, .text = text, .subtitle = style(11, 400, 0, 0.1).withColor(secondaryText)};
    t.bottomSheet = BottomSheetStyle{.background = white, .elevation = 8, .topRadius = 28, .maxWidth = kUnbounded};
    // The shadow is black with alpha 0x42, which is 66 of 255 or about 26 %.
    t.dialog = DialogStyle{.background = white,
                           .elevation = 8,
                           .shadow = c(0x42000000),
                           .radius = 24,
                           .maxWidth = kUnbounded,
                           .title = t.textTheme.headlineSmall.withColor(text),
                           .content = t.textTheme.bodyMedium.withColor(text)};
    t.tooltip = TooltipStyle{.background = navy,
                             .radius = 12,
                             .maxWidth = 300,
                             .padding = QMarginsF(14, 10, 14, 10),
                             .horizontalMargin = 24,
                             .text = style(13, 400, 1.6).withColor(white),
                             .waitMs = 500,
                             .showMs = 4000};
    return t;
}

// Works on a copy, so `base` is unchanged, and a field not assigned here keeps its base value; the
// dialog shadow and the button radius, for example, carry over. A setting added to buildTheme
// therefore reaches the desktop theme without a change here.
ThemeData desktopWorkspaceTheme(const ThemeData &base) {
    ThemeData t = base;
    const QColor white = c(AppPalette::white);
    const QColor desktopBorder = c(AppPalette::desktopBorder);
    t.pageBackground = c(AppPalette::pageBackground);
    t.standardDensity = true;
    // Zero in place of kUnbounded: a desktop button no longer claims the full available width.
    t.elevatedButton.minimumWidth = 0;
    t.elevatedButton.minimumHeight = 44;
    t.outlinedButton.minimumWidth = 0;
    t.outlinedButton.minimumHeight = 44;
    t.appBar.background = white;
    t.appBar.elevation = 0;
    // With no elevation even when content scrolls beneath it, the bar is set off by the bottom
    // border below instead of a shadow.
    t.appBar.scrolledUnderElevation = 0;
    t.appBar.centerTitle = false;
    t.appBar.bottomBorder = desktopBorder;
    t.card.color = white;
    t.card.elevation = 0;
    t.card.radius = 12;
    t.card.side = desktopBorder;
    t.card.sideWidth = 1;
    t.input.fill = white;
    t.input.dense = true;
    t.input.contentPadding = 14;
    // Only the resting and the base border are replaced. The focused and error borders come from
    // `base`, with their own radius and width.
    t.input.enabled = InputBorderStyle{.radius = 10, .width = 1, .color = desktopBorder};
    // The colour is left invalid on purpose of stateColor: the side is drawn, but its colour is
    // the toolkit's.
    t.input.base = InputBorderStyle{.radius = 10, .width = 1, .color = QColor(), .none = false, .stateColor = true};
    t.dialog.radius = 16;
    t.dialog.maxWidth = 640;
    t.bottomSheet.maxWidth = 720;
    t.tooltip.waitMs = 350;
    t.scrollbar = ScrollbarStyle{.interactive = true, .thickness = 7, .thumbRadius = 8};
    // Rows may range from 60 to 72 px in height, whereas the struct's defaults fix them at 48.
    t.dataTable = DataTableStyle{.headingRowColor = c(0xFFF0F5FC),
                                 .headingRowHeight = 48,
                                 .horizontalMargin = 20,
                                 .columnSpacing = 24,
                                 .dividerThickness = 1,
                                 .dataRowMinHeight = 60,
                                 .dataRowMaxHeight = 72};
    return t;
}

// Built on the first call and kept until the program ends, so the reference may be held. C++
// guarantees that the static is initialised once, even with concurrent first calls.
const ThemeData &AppTheme::routedTheme() {
    static const ThemeData theme = desktopWorkspaceTheme(buildTheme());
    return theme;
}

void applyApplicationTheme(QApplication &app, const ThemeData &theme) {
    app.setLayoutDirection(Qt::RightToLeft);
    // The application takes ownership of the style. It is set before the palette because a change
    // of style can replace the application palette, which would undo the colours set below.
    app.setStyle(new TessaroStyle(theme.tooltip.waitMs));

    const AppColorScheme &cs = theme.colorScheme;
    // Starts from the current palette, so roles not named below keep their colours.
    QPalette palette = app.palette();
    // The routed theme gives its own page colour, 0xFFF3F6FB; the plain theme, with alpha 0, gives
    // the scheme's white background.
    const QColor page = theme.pageBackground.alpha() == 0 ? cs.background : theme.pageBackground;
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::WindowText, cs.onSurface);
    palette.setColor(QPalette::Base, cs.surface);
    palette.setColor(QPalette::AlternateBase, cs.surfaceContainerHighest);
    palette.setColor(QPalette::Text, cs.onSurface);
    palette.setColor(QPalette::Button, cs.surface);
    palette.setColor(QPalette::ButtonText, cs.onSurface);
    palette.setColor(QPalette::Highlight, theme.textSelection.selection);
    // The highlight is a translucent navy, over which the dark on-surface colour stays readable;
    // white would suit an opaque highlight only.
    palette.setColor(QPalette::HighlightedText, cs.onSurface);
    palette.setColor(QPalette::Link, cs.primary);
    palette.setColor(QPalette::PlaceholderText, theme.input.hint.color);
    palette.setColor(QPalette::Mid, cs.outline);
    palette.setColor(QPalette::ToolTipBase, theme.tooltip.background);
    palette.setColor(QPalette::ToolTipText, theme.tooltip.text.color);
    // setColor without a group writes to all groups, the disabled one included, so these three
    // lines must come after the general roles or be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, theme.input.hint.color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, theme.input.hint.color);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme.input.hint.color);
    app.setPalette(palette);
    // Tooltips have a palette and a font of their own, so both are set separately from the
    // application's.
    QToolTip::setPalette(palette);

    QFont body = theme.textTheme.bodyMedium.font();
    app.setFont(body);
    QToolTip::setFont(theme.tooltip.text.font());
}

// A theme without the extension gets the light colours, so callers need not test for it.
TessaroThemeColors TessaroThemeContext::qivColors(const ThemeData &theme) {
    return theme.extension.value_or(TessaroThemeColors::light());
}

QColor TessaroThemeContext::appBorder(const ThemeData &theme) { return qivColors(theme).border; }

QColor TessaroThemeContext::appOnSurface(const ThemeData &theme) { return theme.colorScheme.onSurface; }

bool TessaroThemeContext::isDarkTheme(const ThemeData &theme) { return theme.colorScheme.dark; }

// Compares the full ARGB value, so a style matches only with the exact palette colour. 0xFF6B7280
// becomes the theme's textSecondary, but the same grey at half opacity does not match.
TextStyle ThemedAppText::adaptToTheme(const TextStyle &style, const ThemeData &theme) {
    if (!style.hasColor() || style.color.rgba() == AppPalette::text) {
        return style.withColor(theme.colorScheme.onSurface);
    }
    if (style.color.rgba() == AppPalette::secondaryText) {
        return style.withColor(TessaroThemeContext::qivColors(theme).textSecondary);
    }
    if (style.color.rgba() == AppPalette::mutedText) {
        return style.withColor(TessaroThemeContext::qivColors(theme).textMuted);
    }
    // Any other colour, such as navy or the error red, is kept as the caller set it.
    return style;
}
