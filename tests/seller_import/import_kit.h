#pragma once

// The window, overlays and file picker the seller's import and catalogue tests share.

#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace importtest {

// Hands the dialogs the path it holds (none: the user cancelled) and counts the asks.
class ScriptedFilePicker final : public TextFilePicker {
public:
    ScriptedFilePicker() { TextFilePicker::setInstance(this); }
    ~ScriptedFilePicker() override { TextFilePicker::setInstance(nullptr); }

    QCoro::Task<std::optional<QString>> pickFile(QWidget *, QStringList extensions) override {
        lastExtensions = extensions;
        ++asked;
        co_return std::optional<QString>(path);
    }

    std::optional<QString> path;
    QStringList lastExtensions;
    int asked = 0;
};

// A file in a fresh temporary folder.
struct TempFiles {
    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    // A file of `size` bytes that takes no room on the disk (nothing written).
    QString sized(const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
        return path;
    }
};

struct Window {
    QWidget window;

    Window() {
        window.resize(900, 900);
        window.show();
    }
    ~Window() { OverlayHost::of(&window)->clearSnackBars(); }

    OverlayHost *host() { return OverlayHost::of(&window); }
    GlassModalRoute *top() { return host()->topRoute(); }
    template<typename T>
    T *topContent() {
        GlassModalRoute *route = top();
        return route ? qobject_cast<T *>(route->content()) : nullptr;
    }
    // Waits for a confirmation dialog and gives its texts, title first, one a line.
    QString confirmText(const QString &confirmName) {
        if (!processEventsUntil([&] {
                GlassModalRoute *route = top();
                return route && route->content()->findChild<QWidget *>(confirmName);
            }))
            return {};
        QStringList texts;
        for (const StyledText *text : top()->content()->findChildren<StyledText *>()) texts << text->text();
        return texts.join(QLatin1Char('\n'));
    }
    // Waits for a confirmation dialog and answers it.
    bool answerConfirm(const QString &confirmName, bool yes, const QString &cancelName) {
        if (!processEventsUntil([&] {
                GlassModalRoute *route = top();
                return route && route->content()->findChild<QWidget *>(yes ? confirmName : cancelName);
            }))
            return false;
        GlassModalRoute *route = top();
        if (yes) {
            auto *button = route->content()->findChild<GlassFilledButton *>(confirmName);
            if (!button) return false;
            button->tap();
        } else {
            auto *button = route->content()->findChild<TextActionButton *>(cancelName);
            if (!button) return false;
            button->click();
        }
        return processEventsUntil([&] { return top() != route; });
    }
    // The snack bars now shown and queued, in order (read by hiding each in turn).
    QList<SnackBarData> snackBars() {
        QList<SnackBarData> out;
        processEventsUntil([&] { return host()->currentSnackBar() != nullptr; }, 2000);
        while (GlassSnackBar *bar = host()->currentSnackBar()) {
            out << bar->data();
            host()->hideCurrentSnackBar();
            QCoreApplication::processEvents();
        }
        return out;
    }
    QStringList snackMessages() {
        QStringList out;
        for (const SnackBarData &data : snackBars()) out << data.message;
        return out;
    }
};

} // namespace importtest
