#pragma once

#include <QString>

// A page of one ledger record (a transaction or one of its installments) is reached by the
// record's local id together with its counterparty's hash: local ids repeat across
// counterparties. The hash travels in the location's query as "cp"; these two functions
// are the only ones that write or read it.
namespace ledger_location {

// `location` with "cp=<hash>" (encoded) added to its query; unchanged for an empty hash.
QString withCounterparty(const QString &location, const QString &counterpartyHash);
// The counterparty hash a location's query names, decoded and trimmed; empty when none.
QString counterpartyOf(const QString &location);

} // namespace ledger_location
