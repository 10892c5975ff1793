#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

class KeyValueBox;

enum class ThemeMode { Light, Dark, System };

// Keeps the theme mode in the box "tessaro_preferences". This edition always uses the
// light theme: init writes "light" under "theme_mode" at every start.
class ThemeModeStore {
public:
    static ThemeModeStore &instance();

    static inline const QString kBoxName = QStringLiteral("tessaro_preferences");
    static inline const QString kThemeModeKey = QStringLiteral("theme_mode");

    // Opens the box (when it is not open) and writes "light". A failure leaves the box
    // absent and reaches the caller; the theme stays light regardless.
    QCoro::Task<void> init();
    bool isOpen() const;

private:
    std::shared_ptr<KeyValueBox> m_box;
};

// The theme mode the root view watches; light, and it never changes in this edition.
class ThemeModeController : public Notifier<ThemeMode> {
public:
    explicit ThemeModeController(QObject *parent = nullptr) : Notifier<ThemeMode>(ThemeMode::Light, parent) {}
};

// The theme-mode store, and the theme controller built over it.
extern Provider<ThemeModeStore *> themeModeStoreProvider;
extern NotifierProvider<ThemeModeController> themeProvider;
