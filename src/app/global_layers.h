#pragma once

#include "core/version/app_version_info.h"

#include <QWidget>

#include <optional>

class ProviderContainer;

// The layers the root view wraps around every routed page (the app lock is AppLockGate).

// Shows its child unchanged and each realtime notice in a snack bar of its window, then
// clears the notice. A blank notice is neither shown nor cleared.
class RealtimeNoticeListener : public QWidget {
    Q_OBJECT
public:
    RealtimeNoticeListener(ProviderContainer *container, QWidget *child, QWidget *parent = nullptr);

private:
    void show(const std::optional<QString> &notice);
    ProviderContainer *m_container;
};

// The announcement of the last version check above every page: a card in the tone of its
// severity with its label, the time it ends and the message. Nothing (no height) without
// an active, non-empty announcement, or when the announcement blocks the application.
class GlobalAnnouncementBanner : public QWidget {
    Q_OBJECT
public:
    explicit GlobalAnnouncementBanner(ProviderContainer *container, QWidget *parent = nullptr);

    enum class Tone { maintenance, warning, notice };
    // By the trimmed, lower-cased severity: "maintenance", "warning", else a notice.
    static Tone toneOf(const QString &severity);
    // "تا " and the local hour and minute (two Latin digits each) of an ISO-8601 time; empty
    // for an empty or unreadable time.
    static QString endsHint(const QString &endsAt);

    // The announcement shown now (none when the banner is empty).
    std::optional<AppAnnouncement> shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void show(const std::optional<AppVersionInfo> &info);
    std::optional<AppAnnouncement> m_shown;
    QWidget *m_card = nullptr;
};

// What an ended session took from this device (UnsentWorkLoss: the server ended it, or the
// sign-in page signed every account out) above the sign-in pages: a card in the warning tone
// naming each account's lost sales and requests, with a button that dismisses it. Nothing
// (no height) while there is nothing to tell, an account is active, or the page shown is not
// one of the pages without a session.
class UnsentWorkLossNotice : public QWidget {
    Q_OBJECT
public:
    explicit UnsentWorkLossNotice(QWidget *parent = nullptr);

    // The text shown now; empty when the notice is hidden.
    QString shownText() const { return m_shown; }

private:
    void refresh();
    QString m_shown;
    QWidget *m_card = nullptr;
};

// Covers the whole window, absorbing every input meant for the application, while an update
// is forced (an HTTP 426 answer, or the last version check) or an announcement blocks the
// application (maintenance). It has no close action.
class ForceUpdateOverlay : public QWidget {
    Q_OBJECT
public:
    struct Content {
        bool maintenance = false;
        QString title;
        QString message;
        QString upgradeUrl;
    };
    // What the overlay shows for these states; none when it shows nothing.
    static std::optional<Content> contentFor(const std::optional<ForceUpdateGate> &gate,
                                             const std::optional<AppVersionInfo> &info);

    explicit ForceUpdateOverlay(ProviderContainer *container, QWidget *parent = nullptr);

    std::optional<Content> content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void build();
    ProviderContainer *m_container;
    std::optional<Content> m_content;
    QWidget *m_card = nullptr;
};
