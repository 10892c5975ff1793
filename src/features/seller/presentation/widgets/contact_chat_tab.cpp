#include "features/seller/presentation/widgets/contact_chat_tab.h"

#include "app/placeholder_screen.h"

// Stands in for the chat tab until the secure chat lands.
QWidget *createContactChatTab(ProviderContainer *, const domain::Contact &contact, std::function<void()>, bool chatBusy) {
    return new PlaceholderScreen(QStringLiteral("ContactChatTab"),
                                 QVariantMap{{QStringLiteral("counterpartyHash"), contact.hashId},
                                             {QStringLiteral("chatBusy"), chatBusy}});
}
