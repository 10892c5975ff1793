/*
 * Stores a counterparty's phone and then the national id through the account's cipher, skipping a
 * value that does not pass its own check.
 */
#include "core/export/contact_export_sealer.h"

#include "core/crypto/account_data_cipher.h"
#include "core/export/export_display_format.h"
#include "core/validation/iran_mobile.h"

QCoro::Task<void> ContactExportSealer::seal(std::shared_ptr<AccountDataCipher> cipher, QString counterpartyKey,
                                            std::optional<QString> nationalId, std::optional<QString> phone) {
    if (!cipher || counterpartyKey.isEmpty()) co_return;
    if (phone) {
        if (const std::optional<QString> normalized = normalizeIranMobile(*phone))
            co_await cipher->sealContactPhone(counterpartyKey, *normalized);
    }
    // A phone that fails to normalize does not stop the national id, but an exception from sealing
    // the phone does.
    if (const std::optional<QString> nid = formatNationalIdForExport(nationalId))
        co_await cipher->sealContactNid(counterpartyKey, *nid);
}
