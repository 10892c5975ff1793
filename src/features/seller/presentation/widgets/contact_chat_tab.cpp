/*
 * Hides the concrete tab class behind a plain QWidget factory, so callers need not include that
 * class's header.
 */
#include "features/seller/presentation/widgets/contact_chat_tab.h"

#include "features/seller/presentation/widgets/customer_chat_sms_tab.h"

QWidget *createContactChatTab(ProviderContainer *container, const domain::Contact &contact,
                              std::function<void()> openChat, bool chatBusy) {
    return new CustomerChatSmsTab(container, contact, std::move(openChat), chatBusy);
}
