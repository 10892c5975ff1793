#pragma once

#include <QCoro/QCoroTask>

// Completes when the connectivity service reports any connection kind other than "none"
// (an unknown state counts as connected); otherwise throws OnlineRequiredException
// (core/exceptions/app_exceptions.h). The ledger's writes call it first.
QCoro::Task<void> ensureOnlineForMutation();
