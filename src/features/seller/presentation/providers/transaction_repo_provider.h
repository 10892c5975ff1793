#pragma once

#include "core/providers/provider.h"

#include <memory>

class TransactionRepository;

// The seller's transaction repository; none until the ledger repository is built on the
// active account's services (readers then fall back to what they hold).
extern Provider<std::shared_ptr<TransactionRepository>> transactionRepoProvider;
