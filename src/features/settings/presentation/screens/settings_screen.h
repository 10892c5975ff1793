#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class ListRow;
class ProviderContainer;
class QVBoxLayout;

// The one settings page of both roles (a shell branch of each, and "/settings" pushed over
// another page): the greeting, the local seller and buyer accounts, the rows of every setting
// and side page in titled sections, the sign-out button and the version line. Its flows
// report through the page's snack bars and are dropped when the page is gone.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The row with that object name when it is shown.
    ListRow *row(const QString &name) const;
    // The titles of the rows shown in a section, in order.
    QStringList rowTitles(const QString &sectionName) const;

    // The flows the rows and buttons start.
    QCoro::Task<void> editDisplayName();
    QCoro::Task<void> confirmLogout();
    QCoro::Task<void> confirmClearData();
    QCoro::Task<void> confirmDeleteAccount();
    QCoro::Task<void> showPinSetup();
    QCoro::Task<void> runPinRemove();
    QCoro::Task<void> importUserDossier();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void push(const QString &location);
    void go(const QString &location);
    void updateWideRows();
    QWidget *buildSections();

    QPointer<ProviderContainer> m_container;
    QPointer<QWidget> m_mobileRow;
};
