#pragma once

#include "core/providers/provider.h"

#include <memory>

class TransactionRepository;

// The seller's transaction repository on the active account's services; built again when
// the account, the HTTP client or the ledger service changes. Tests may put none in its
// place (readers then fall back to what they hold).
extern Provider<std::shared_ptr<TransactionRepository>> transactionRepoProvider;
