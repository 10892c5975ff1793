#pragma once

#include "shared/widgets/tap_button.h"

#include <functional>
#include <optional>

class DirectionalIcon;

// The back arrow of the app bars. It shows while its page is the current one and there is
// something to pop, on a sign-in page that has one before it, or on a settings sub-page (a
// path under "/settings/") opened with nothing below it; it then pops, or steps back in
// the sign-in flow, or leads to the settings or home of the area the user came from. Without a reason to show it takes no room at all.
class AppBackButton : public TapButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> color;
        // What a press does; goBack() when absent.
        std::function<void()> onPressed;
    };

    explicit AppBackButton(Options options = {}, QWidget *parent = nullptr);

    // Whether a back button placed at `context` shows.
    static bool shouldShow(const QWidget *context);
    // Goes back from the page holding `context`: pops when the router can, else leads by
    // the current path (see the class comment).
    static void goBack(const QWidget *context);
    // Makes the glass app bar show this button when it has no leading view of its own.
    static void installAsAppBarLeading();

    DirectionalIcon *icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    std::function<void()> m_onPressed;
    DirectionalIcon *m_icon;
    bool m_shown = true;
    QMetaObject::Connection m_routerConnection;
};
