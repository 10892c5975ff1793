/*
 * Puts an app bar above a slot whose single body can be swapped.
 */
#include "shared/widgets/app_bar_page.h"

#include "shared/widgets/block_layout.h"

AppBarPage::AppBarPage(QWidget *page, GlassAppBar::Options bar) {
    QVBoxLayout *column = columnLayout(page);
    column->addWidget(new GlassAppBar(std::move(bar)));
    column->addWidget(columnBlock(m_slot), 1);
}

QWidget *AppBarPage::slot() const { return m_slot->parentWidget(); }

void AppBarPage::setBody(QWidget *body) {
    if (m_body) {
        m_slot->removeWidget(m_body);
        m_body->hide();
        // Deletion waits for the event loop, so a handler of the old body can itself trigger the
        // swap.
        m_body->deleteLater();
    }
    m_body = body;
    m_slot->addWidget(body, 1);
    body->show();
}
