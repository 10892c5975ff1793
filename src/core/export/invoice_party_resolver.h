#pragma once

#include "core/export/invoice_party_details.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class AccountDataCipher;
class AppDatabase;
class UserRelationsApi;

// The national ids and buyer phones of many counterparties, one entry per hash asked for.
struct InvoicePartyMaps {
    QMap<QString, std::optional<QString>> nids;
    QMap<QString, std::optional<QString>> phones;
};

// Finds the identity values an invoice shows for a counterparty: first from the server's
// invoice-party answer (kept in the account's settings), else from what the settings hold.
//
// The user's own number ("user.phone") and the counterparty's phone and national id are
// written only when the active account is the answer's seller side. On a buyer account the
// counterparty is the seller: his phone is kept under his keys and read back from there,
// and the buyer's phone is the user's own.
class InvoicePartyResolver {
public:
    InvoicePartyResolver(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher,
                         std::shared_ptr<UserRelationsApi> relations, bool activeIsSeller = true)
        : m_database(database), m_cipher(std::move(cipher)), m_relations(std::move(relations)),
          m_activeIsSeller(activeIsSeller) {}

    // Never fails for the server (a blank hash, an error or no answer leads to the settings);
    // errors of the database reach the caller.
    QCoro::Task<InvoicePartyDetails> resolve(QString counterpartyHash);
    // resolve for each hash, one after the other, in the list's order.
    QCoro::Task<InvoicePartyMaps> resolveMany(QList<QString> counterpartyHashes);

    // The keys a counterparty's values are stored under: the hash, the user hash of the
    // contact with that hash id, the hash id of the contact with that user hash (no repeats).
    QCoro::Task<QList<QString>> counterpartyKeys(QString counterpartyHash);

    AppDatabase *database() const { return m_database; }
    const std::shared_ptr<AccountDataCipher> &cipher() const { return m_cipher; }
    const std::shared_ptr<UserRelationsApi> &relations() const { return m_relations; }

private:
    QCoro::Task<InvoicePartyDetails> fromSettings(QString counterpartyHash);

    AppDatabase *m_database;
    std::shared_ptr<AccountDataCipher> m_cipher;
    std::shared_ptr<UserRelationsApi> m_relations;
    bool m_activeIsSeller;
};
