#pragma once

#include "core/providers/provider.h"
#include "features/wallet/data/server_installment.h"

// Whether a due installment belongs to a credit transaction: the local transaction's type
// when the row names one and the repository finds it, else the row's own flag. One lookup
// per installment while a tile shows it; dropped when none does.
extern FutureProviderFamily<bool, ServerInstallment> dutyInstallmentCreditProvider;
