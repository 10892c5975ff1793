/*
 * Keeps one child widget, made by the given build function, and replaces it when the active
 * account changes.
 */
#include "shared/navigation/per_account_page.h"

#include "core/account/account_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"

#include <QVBoxLayout>

PerAccountPage::PerAccountPage(ProviderContainer *container, Build build, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_build(std::move(build)) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (m_container)
        m_container->listen(
            activeAccountHashProvider, this, [this](const std::optional<QString> &account) { showFor(account); }, true);
    else
        showFor(std::nullopt);
}

void PerAccountPage::showFor(const std::optional<QString> &account) {
    // The outer optional tells "nothing shown yet" from "no active account", so the first call
    // builds even without an account. A repeat for the same account keeps the content unless it
    // has been deleted meanwhile.
    if (m_account && *m_account == account && m_content) return;
    m_account = account;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_build(m_container);
    layout()->addWidget(m_content);
}
