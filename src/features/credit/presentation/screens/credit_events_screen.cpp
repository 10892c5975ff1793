/*
 * Shows the user's credit events one page at a time. The screen keeps no events itself: loadPage()
 * asks the pager, and the pager's changed signal makes rebuild() draw the body again from the
 * pager's state. That body is a placeholder, an error with a retry button, or the events with
 * arrows to the neighbouring pages. The buttons lead back to the pager, which closes the circle.
 */
#include "features/credit/presentation/screens/credit_events_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_flows.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "features/credit/presentation/widgets/credit_event_row.h"
#include "shared/responsive/responsive_content.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>

CreditEventsScreen::CreditEventsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("CreditEventsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(CreditTexts::eventsTitle);
    layout->addWidget(new GlassAppBar(bar));
    auto *slot = new QWidget;
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);
    // Without any container the pager is created with a null service, so the screen can still be
    // built.
    m_pager = new CreditEventsPager(m_container ? m_container->read(creditApiProvider) : nullptr, this);
    // Connected before the first load, so that a state published right at its start isn't missed.
    // The slot stays empty until then, as the constructor doesn't call rebuild() itself.
    connect(m_pager, &NotifierBase::changed, this, &CreditEventsScreen::rebuild);
    loadPage(1);
}

// Pages count from 1, and the number isn't checked here: the arrows that call this are disabled
// through canGoBack() and canGoForward().
void CreditEventsScreen::loadPage(int page) { runDetached(m_pager->load(page), QStringLiteral("credit events")); }

// Builds a complete new view for the current state and then swaps it in, rather than updating the
// old one, so no widget can keep a value from an earlier state.
void CreditEventsScreen::rebuild() {
    const CreditEventsState &state = m_pager->state();
    QWidget *next = nullptr;
    QPointer<CreditEventsScreen> self(this);
    if (state.showsPlaceholder()) {
        next = new SkeletonCreditScore;
    } else {
        auto *page = new ResponsivePageBody;
        page->setObjectName(QStringLiteral("eventsBody"));
        QVBoxLayout *column = page->column();
        column->setSpacing(10);
        // A missing page is treated like a failure, which is what allows the other branch to
        // dereference state.page.
        if (state.failed || !state.page) {
            auto *text = new StyledText(CreditTexts::connectionError,
                                        kitTextStyle(14, 400, QColor::fromRgba(CreditTexts::kRed)));
            text->setObjectName(QStringLiteral("eventsError"));
            column->addWidget(text, 0, Qt::AlignHCenter);
            auto *retry = new TextActionButton(CreditTexts::retry, std::nullopt, 40);
            retry->setObjectName(QStringLiteral("eventsRetry"));
            connect(retry, &QAbstractButton::clicked, this, [self] {
                // Leaves it to the pager which page to ask for again instead of naming one here.
                if (self) runDetached(self->m_pager->retry(), QStringLiteral("credit events"));
            });
            column->addWidget(retry, 0, Qt::AlignHCenter);
        } else {
            const CreditEventsPage &shown = *state.page;
            auto *count =
                new StyledText(toPersianNumeral(QString::number(shown.total)) + CreditTexts::eventsCountSuffix,
                               kitTextStyle(14, 600, kitMainTextColor()));
            count->setObjectName(QStringLiteral("eventsCount"));
            column->addWidget(count);
            for (const CreditEvent &event : shown.items) column->addWidget(new CreditEventRow(event, true));
            // An empty page still shows its count above, with a card in place of the rows.
            if (shown.items.isEmpty()) {
                auto *empty = new StyledText(CreditTexts::noEvents, kitTextStyle(14, 400, kitSecondaryTextColor()));
                empty->setObjectName(QStringLiteral("eventsEmpty"));
                auto *card = new GlassCard(empty, QMargins(16, 16, 16, 16), 16);
                column->addWidget(card);
            }
            // A single page needs no arrows. With two pages, the first shows the label "۱", the
            // separator and "۲".
            if (shown.totalPages > 1) {
                auto *pager = new QWidget;
                pager->setObjectName(QStringLiteral("eventsPager"));
                auto *row = new QHBoxLayout(pager);
                row->setContentsMargins(0, 8, 0, 8);
                row->addStretch(1);
                auto *previous = new PagerArrowButton(PagerArrowButton::Direction::previous);
                previous->setObjectName(QStringLiteral("eventsPrevious"));
                previous->setEnabled(m_pager->canGoBack());
                connect(previous, &QAbstractButton::clicked, this, [self] {
                    // The current page is read at the moment of the click and not stored when the
                    // button is made: on page 3 this asks for page 2.
                    if (self) self->loadPage(self->m_pager->currentPage() - 1);
                });
                auto *forward = new PagerArrowButton(PagerArrowButton::Direction::next);
                forward->setObjectName(QStringLiteral("eventsNext"));
                forward->setEnabled(m_pager->canGoForward());
                connect(forward, &QAbstractButton::clicked, this, [self] {
                    if (self) self->loadPage(self->m_pager->currentPage() + 1);
                });
                auto *label =
                    new StyledText(toPersianNumeral(QString::number(m_pager->currentPage())) + CreditTexts::pageOf +
                                       toPersianNumeral(QString::number(shown.totalPages)),
                                   kitTextStyle(14, 700, kitMainTextColor()));
                label->setObjectName(QStringLiteral("eventsPageLabel"));
                row->addWidget(previous);
                row->addSpacing(12);
                row->addWidget(label);
                row->addSpacing(12);
                row->addWidget(forward);
                row->addStretch(1);
                column->addWidget(pager);
            }
        }
        // Pushes the content to the top when it is shorter than the window.
        column->addStretch(1);
        next = page;
    }
    // The old view leaves before the new one enters, so the slot holds one at a time. A click on
    // an arrow or on retry can lead here while its button is part of the old view, so that view
    // must not be destroyed on the spot.
    clearRebuiltLayout(m_slot);
    m_view = next;
    m_slot->addWidget(next);
}
