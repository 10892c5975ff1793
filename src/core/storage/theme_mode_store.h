#pragma once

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
class ThemeModeController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ThemeMode state() const { return m_state; }

Q_SIGNALS:
    void changed(ThemeMode mode);

private:
    ThemeMode m_state = ThemeMode::Light;
};
