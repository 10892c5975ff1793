#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

// A page whose content belongs to one account: it is built for the active account and
// built anew when another account becomes active (the new content starts afresh).
class PerAccountPage : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(ProviderContainer *container)>;

    // Follows `container`, or the application's registry when none is given.
    PerAccountPage(ProviderContainer *container, Build build, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    void showFor(const std::optional<QString> &account);

    ProviderContainer *m_container;
    Build m_build;
    QPointer<QWidget> m_content;
    std::optional<std::optional<QString>> m_account;
};
