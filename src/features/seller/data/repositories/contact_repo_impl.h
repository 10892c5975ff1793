#pragma once

#include "features/seller/domain/contact_repository.h"

#include <memory>

class SellerLocalDataSource;

// The contacts of the active account's database, through the seller's local data source.
class ContactRepositoryImpl final : public ContactRepository {
public:
    explicit ContactRepositoryImpl(std::shared_ptr<SellerLocalDataSource> local) : m_local(std::move(local)) {}

    QueryWatch<QList<domain::Contact>> watchAll() override;
    QCoro::Task<std::optional<domain::Contact>> getByHash(QString hash) override;

private:
    std::shared_ptr<SellerLocalDataSource> m_local;
};
