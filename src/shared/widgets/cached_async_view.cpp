#include "shared/widgets/cached_async_view.h"

#include <QBoxLayout>

CachedAsyncViewBase::CachedAsyncViewBase(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Swaps the single view shown; passing null leaves the column empty.
void CachedAsyncViewBase::replaceView(QWidget *view, AsyncViewKind kind) {
    if (m_view) {
        layout()->removeWidget(m_view);
        // Deletion is deferred, so a swap started from the old view's own signal handler can
        // finish.
        m_view->deleteLater();
        m_view->hide();
    }
    m_view = view;
    m_kind = kind;
    if (view) layout()->addWidget(view);
    Q_EMIT viewReplaced(kind);
}
