#pragma once

#include "shared/widgets/glass_app_bar.h"

#include <QPointer>

class QVBoxLayout;
class QWidget;

// A page of an app bar over one body that the page replaces whole when what it shows changes
// kind (loading, error, content).
class AppBarPage {
public:
    AppBarPage() = default;
    // Lays `page` out as a column: the bar built from `bar` on top, the body's slot taking the rest.
    AppBarPage(QWidget *page, GlassAppBar::Options bar);

    // The widget the bodies sit in (to bound its width, say).
    QWidget *slot() const;
    QWidget *body() const { return m_body; }
    // Shows `body` in place of the one shown, which is hidden now and deleted later.
    void setBody(QWidget *body);

private:
    QVBoxLayout *m_slot = nullptr;
    QPointer<QWidget> m_body;
};
