#pragma once

#include "core/version/app_downloads_api.h"
#include "shared/widgets/glass_overlay.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

class GlassSpinner;
class HttpClient;
class ProviderContainer;
class QVBoxLayout;
class StyledText;

// The user's actions around new versions and the other platforms' builds, behind the home
// header and the settings screen. Each takes the calling view; its snack bars go to that
// view's window and are dropped when the view is gone by the time they would show.

// The manual version check: reports a failed check or an up-to-date version in a snack
// bar, otherwise stores the result and offers (or, for a forced update, demands) the
// update in a dialog whose "به‌روزرسانی" opens the upgrade link.
QCoro::Task<void> checkForAppUpdate(QWidget *context, ProviderContainer *container);
// Opens the dialog offering the Android and iOS builds.
QCoro::Task<void> showMobileAppDownloadSheet(QWidget *context, ProviderContainer *container);
// Hands an install invitation with the download link (the windows entry's first) to the
// system's share facility.
QCoro::Task<void> shareAppInstallLink(QWidget *context, ProviderContainer *container);

// The body of the mobile download dialog: it loads the download list when it is created
// and shows a progress ring, the failure with a retry, or one button per Android or iOS
// entry; a button opens its link and closes the dialog.
class MobileDownloadDialog : public GlassAlertDialog {
    Q_OBJECT
public:
    explicit MobileDownloadDialog(std::shared_ptr<HttpClient> dio, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // Loads the list again (the retry).
    void load();

Q_SIGNALS:
    // After every change of what the body shows.
    void bodyChanged();

private:
    MobileDownloadDialog(std::shared_ptr<HttpClient> dio, QWidget *body, QWidget *parent);
    static QCoro::Task<void> loadInto(QPointer<MobileDownloadDialog> self, std::shared_ptr<HttpClient> dio,
                                      int generation);
    static QCoro::Task<void> openAndClose(QPointer<MobileDownloadDialog> self, QString url);
    void showState();

    std::shared_ptr<HttpClient> m_dio;
    QWidget *m_state;
    bool m_loading = true;
    bool m_failed = false;
    int m_generation = 0;
    QList<AppDownloadLink> m_links;
};
