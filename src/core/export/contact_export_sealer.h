#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AccountDataCipher;

// Writes a counterparty's phone and national id into the account's settings in the form the
// invoice party resolver reads back. A value that is absent or not valid leaves the stored
// one as it was.
class ContactExportSealer {
public:
    static QCoro::Task<void> seal(std::shared_ptr<AccountDataCipher> cipher, QString counterpartyKey,
                                  std::optional<QString> nationalId, std::optional<QString> phone);
};
