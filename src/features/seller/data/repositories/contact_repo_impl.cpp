/*
 * Forwards contact watching and lookup to the local data source, which the lookup keeps alive with
 * its own pointer while suspended.
 */
#include "features/seller/data/repositories/contact_repo_impl.h"

#include "features/seller/data/datasources/local_ds.h"

QueryWatch<QList<domain::Contact>> ContactRepositoryImpl::watchAll() { return m_local->watchAllContacts(); }

QCoro::Task<std::optional<domain::Contact>> ContactRepositoryImpl::getByHash(QString hash) {
    const std::shared_ptr<SellerLocalDataSource> local = m_local;
    co_return co_await local->getContactByHash(hash);
}
