#pragma once

#include <QString>

#include <optional>

// The party block of one invoice or receipt, each value in its export form or none.
struct InvoicePartyDetails {
    std::optional<QString> sellerPhone;
    std::optional<QString> buyerPhone;
    std::optional<QString> buyerNationalId;

    bool operator==(const InvoicePartyDetails &) const = default;
};
