#pragma once

#include "core/domain/ledger_models.h"

#include <functional>

class ProviderContainer;
class QWidget;

// The chat and SMS history tab of a customer's page, given the customer, the page's
// open-chat action and whether a room is being resolved.
QWidget *createContactChatTab(ProviderContainer *container, const domain::Contact &contact,
                              std::function<void()> openChat, bool chatBusy);
