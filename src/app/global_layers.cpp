#include "app/global_layers.h"

#include <QVBoxLayout>

namespace {
void wrap(QWidget *self, QWidget *child) {
    auto *layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}
} // namespace

RealtimeNoticeListener::RealtimeNoticeListener(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RealtimeNoticeListener"));
    wrap(this, child);
}

GlobalAnnouncementBanner::GlobalAnnouncementBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GlobalAnnouncementBanner"));
    setFixedHeight(0);
}

ForceUpdateOverlay::ForceUpdateOverlay(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ForceUpdateOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}
