#pragma once

#include "core/account/local_account.h"

#include <QCoro/QCoroTask>

#include <optional>

class ProviderContainer;

// The seller account to act for before an identity check, a paid credit query or saving a
// customer: the active account when it is a signed-in seller with a stored token; else the
// first signed-in seller in list order when its token is stored, made active through the
// full account switch (the active account's unsent work checked first, previous database
// emptied, account-scoped state reset); else none, also when the user keeps that unsent work.
// `ref` defaults to the application's registry.
QCoro::Task<std::optional<LocalAccount>> ensureSellerAccountActive(ProviderContainer *ref = nullptr);
