#pragma once

#include <QCoro/QCoroTask>

class ProviderContainer;

// Refreshes the names of the signed-in person's other accounts from the server, provisions
// their tokens and has the profile and display name read again. Never fails.
QCoro::Task<void> syncLinkedAccounts(ProviderContainer &ref);
