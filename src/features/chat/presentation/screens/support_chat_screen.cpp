/*
 * Lets the user choose a support topic and swaps the screen for the conversation of the room that
 * is opened. The chosen topic, the busy flag and the error live in the flow object; chips and
 * buttons only call it, and its change signal leads to render, which sets the widgets from that
 * state. The start button and openTopic share one coroutine, openSupport, which waits for the room
 * and then navigates.
 */
#include "features/chat/presentation/screens/support_chat_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/chat/presentation/providers/support_chat_flow.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QScrollArea>

// Builds the widgets once; later changes only adjust them in render. With neither a container
// argument nor an application container, the flow is created with a null API.
SupportChatScreen::SupportChatScreen(ProviderContainer *container, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SupportChatScreen"));
    ProviderContainer *registry = container ? container : AppContainer::instance().container;
    m_flow = std::make_shared<SupportChatFlow>(registry ? registry->read(chatApiProvider) : nullptr);
    QPointer<SupportChatScreen> self(this);

    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(ChatViewTexts::supportTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(std::move(bar)));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *heading = new StyledText(ChatViewTexts::supportHeading, kitTextStyle(16, 700, kitMainTextColor()));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    auto *hint = new StyledText(ChatViewTexts::supportHint, kitTextStyle(12, 400, kitSecondaryTextColor()));
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaxLines(0);
    column->addWidget(hint);
    column->addSpacing(16);

    auto *chipBox = new QWidget;
    auto *wrap = new WrapLayout(chipBox, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Chips are appended in the order of topics(), and render pairs the two lists by index, so no
    // topic may be skipped here.
    for (const SupportTopic &topic : SupportChatFlow::topics()) {
        AppChip::Options chip;
        chip.label = topic.label;
        const QString id = topic.id;
        // The chip's own on/off value is ignored: the flow decides what is selected, and render
        // sets each chip from its state. The id is captured as a copy because the handler outlives
        // the loop.
        chip.onSelected = [self, id](bool) {
            if (self) self->m_flow->selectTopic(id);
        };
        auto *view = new AppChoiceChip(std::move(chip));
        view->setObjectName(QStringLiteral("supportTopic_") + id);
        wrap->addWidget(view);
        m_chips.append(view);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("supportTopics"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(chipBox);
    // Both fills are turned off after setWidget, because that call switches on autoFillBackground
    // for the widget it receives. Done earlier, the setting for chipBox would be overwritten.
    scroll->viewport()->setAutoFillBackground(false);
    chipBox->setAutoFillBackground(false);
    // The stretch gives the topics all spare height, so a long set scrolls while the error and the
    // buttons stay below it.
    column->addWidget(scroll, 1);

    m_error = new StyledText(QString(), kitTextStyle(12, 400, QColor::fromRgba(0xFFE74C3C)));
    m_error->setObjectName(QStringLiteral("supportError"));
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->setMaxLines(0);
    column->addWidget(m_error);
    column->addSpacing(12);

    GlassFilledButton::Options start;
    start.label = ChatViewTexts::startChat;
    start.onTap = [self] {
        if (self) runDetached(openSupport(self), QStringLiteral("support chat"));
    };
    m_start = new GlassFilledButton(std::move(start));
    m_start->setObjectName(QStringLiteral("supportStart"));
    column->addWidget(m_start);
    column->addSpacing(8);
    m_back = new TextActionButton(ChatViewTexts::back, std::nullopt, 44);
    m_back->setObjectName(QStringLiteral("supportBack"));
    connect(m_back, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        if (Router *router = Router::of(self)) router->pop();
    });
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    layout->addWidget(content, 1);

    connect(m_flow.get(), &NotifierBase::changed, this, [self] {
        if (self) self->render();
    });
    // Sets the first look by hand, as no change signal has arrived yet; until this call the error
    // line and the buttons do not reflect the state.
    render();
}

SupportChatScreen::~SupportChatScreen() = default;

// The topic must be selected first, since open() takes no argument and works from the flow's own
// state. Comparing the state afterwards shows whether the flow took the id; if not, nothing is
// opened and the user can still choose.
void SupportChatScreen::openTopic(const QString &id) {
    m_flow->selectTopic(id);
    if (m_flow->state().selectedTopic != id) return;
    runDetached(openSupport(QPointer<SupportChatScreen>(this)), QStringLiteral("support chat"));
}

// Busy locks the chips and the back button and puts the start button into its loading look.
// Whether start can be pressed is left to canStart(), so that rule stays in the state.
void SupportChatScreen::render() {
    const SupportChatState &s = m_flow->state();
    const QList<SupportTopic> &topics = SupportChatFlow::topics();
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setSelected(s.selectedTopic == topics.at(i).id);
        m_chips[i]->setEnabled(!s.busy);
    }
    m_error->setText(s.error.value_or(QString()));
    m_error->setVisible(s.error.has_value());
    m_start->setLoading(s.busy);
    m_start->setEnabled(s.canStart());
    m_back->setEnabled(!s.busy);
}

// Holds its own share of the flow across the wait, so the flow survives a screen that closes
// meanwhile. After the wait the screen is checked again, and without a room, or without a router,
// it stays where it is.
QCoro::Task<void> SupportChatScreen::openSupport(QPointer<SupportChatScreen> self) {
    if (!self) co_return;
    std::shared_ptr<SupportChatFlow> flow = self->m_flow;
    const std::optional<qint64> room = co_await flow->open();
    if (!self || !room) co_return;
    Router *router = Router::of(self);
    if (!router) co_return;
    // The support mark tells the conversation that this room talks to the support team in
    // plain text, without a peer to encipher for.
    const QVariantMap extra{{QStringLiteral("peerName"), ChatViewTexts::supportPeerName},
                            {QStringLiteral("support"), true}};
    // Replacing instead of pushing means that going back from the conversation does not return to
    // the topic choice. Room 42 gives the path "/chat/42".
    router->replace(QStringLiteral("/chat/") + QString::number(*room), extra);
}
