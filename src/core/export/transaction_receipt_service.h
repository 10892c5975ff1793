#pragma once

#include "core/domain/ledger_models.h"
#include "core/export/invoice_party_details.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class HttpClient;

// Offers the receipt of a transaction for saving: the server's receipt of a transaction the
// server knows, else one made on the device.
class TransactionReceiptService {
public:
    // The receipt offered: the path it was offered from, and whether the user saved it.
    struct Offered {
        QString path;
        bool saved = false;
    };

    explicit TransactionReceiptService(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // A pending or queued transaction never asks the server. Any failure of the server's
    // receipt (downloading or saving it) falls back to the local receipt; only a failure of
    // the local one reaches the caller. Gives the path the receipt was offered from (its
    // private file is removed once offered, saved or not); a cancelled save dialog is no failure.
    QCoro::Task<QString> shareReceipt(InvoicePartyDetails details, QString sellerName, Transaction transaction);
    // shareReceipt, also telling whether the receipt was written (a cancelled dialog: not).
    QCoro::Task<Offered> offerReceipt(InvoicePartyDetails details, QString sellerName, Transaction transaction);

private:
    QCoro::Task<Offered> shareServerReceipt(Transaction transaction);

    std::shared_ptr<HttpClient> m_dio;
};
