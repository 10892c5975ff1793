/*
 * Passes the bytes to the shared desktop save step and reduces the path it yields to whether there
 * was one.
 */
#include "core/utils/wallet_csv_share.h"

#include "core/export/file_save_share.h"

QCoro::Task<bool> shareWalletCsv(QByteArray bytes) {
    const std::optional<QString> path =
        co_await saveDesktopFile(std::move(bytes), QStringLiteral("csv"), QStringLiteral("wallet_transactions.csv"));
    co_return path.has_value();
}
