#pragma once

#include <QWidget>

// The layers the root view wraps around every routed page (the app lock is AppLockGate).
// Until the realtime notices, the announcements and the forced update are in place, each
// passes its child through unchanged (the banner takes no height, the overlay is hidden).

// Shows the notices of realtime events over its child.
class RealtimeNoticeListener : public QWidget {
    Q_OBJECT
public:
    explicit RealtimeNoticeListener(QWidget *child, QWidget *parent = nullptr);
};

// The maintenance and announcement banner above every page.
class GlobalAnnouncementBanner : public QWidget {
    Q_OBJECT
public:
    explicit GlobalAnnouncementBanner(QWidget *parent = nullptr);
};

// Covers everything while a forced update is required.
class ForceUpdateOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ForceUpdateOverlay(QWidget *parent = nullptr);
};
