#pragma once

#include "core/domain/ledger_enums.h"
#include "core/domain/ledger_key.h"
#include "core/domain/transaction_catalogue.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The ledger's value types. Amounts are Toman held as doubles; the server's integer rials
// are converted where its records are read.

struct Installment {
    qint64 id = 0; // local row id; 0 for installments built from a server record
    qint64 transactionId = 0;
    int number = 1; // position in the schedule, from 1
    // Beside the number, where it fills what would be padding: lists hold tens of thousands.
    InstallmentStatus status = InstallmentStatus::pending;
    double amount = 0;
    QDateTime dueDate;
    std::optional<qint64> serverInstallmentId; // only on rows of the seller's due list

    // Whole days from the due date to now (local clock) while overdue; 0 otherwise.
    qint64 overdueDays() const;
    QString statusLabel() const;

    bool operator==(const Installment &) const = default;
};

struct Transaction {
    qint64 id = 0;
    TransactionType type = TransactionType::credit;
    TransactionBusinessType businessType = TransactionBusinessType::goods; // beside the type: no padding
    double amount = 0;                                                     // 0 or less: the line items give the amount
    QString counterpartyHash;
    std::optional<QString> counterpartyName;
    std::optional<QString> createdByHash;
    std::optional<QString> description;
    QList<TransactionLineItem> lineItems;
    QList<InstallmentPaymentRecord> payments;
    QDateTime transactionDate;
    TransactionStatus status = TransactionStatus::pending;
    QList<Installment> installments;
    QDateTime createdAt;
    QDateTime updatedAt;

    QString typeLabel() const { return ::typeLabel(type); }
    QColor typeColor() const { return ::typeColor(type); }
    QString businessTypeLabel() const { return ::businessTypeLabel(businessType); }
    bool hasInstallments() const { return !installments.isEmpty(); }
    // The record's identity on the ledger: its local id with its counterparty.
    LedgerKey key() const { return LedgerKey(id, counterpartyHash); }
    bool needsBuyerAcknowledgment() const { return status == TransactionStatus::synced; }

    // A copy with the given fields replaced; fields not given keep their values.
    Transaction copyWith(std::optional<std::optional<QString>> counterpartyName = std::nullopt,
                         std::optional<QList<Installment>> installments = std::nullopt,
                         std::optional<QList<TransactionLineItem>> lineItems = std::nullopt,
                         std::optional<TransactionStatus> status = std::nullopt) const;

    bool operator==(const Transaction &) const = default;
};

// An installment with its transaction, as the installment lists show it.
struct InstallmentWithTransaction {
    Installment installment;
    Transaction transaction;

    QString balanceSideHint(BalancePerspective perspective) const;
    QString balanceSideLabel(BalancePerspective perspective) const;
    QColor balanceSideColor(BalancePerspective perspective) const;
    // "قسط ۲ از ۳" (" از N" only when the transaction has installments).
    QString installmentOfTotalLabel() const;
    // Business-type label · seller-side role prefix · Jalali transaction date.
    QString transactionSummary() const;

    bool operator==(const InstallmentWithTransaction &) const = default;
};

struct TodayInstallmentHomeStats {
    int count = 0;
    double paid = 0;
    double received = 0;
};

// The rows whose installment falls due on today's local date: counted, with credit amounts
// added to `received` and the others to `paid`.
TodayInstallmentHomeStats todayInstallmentHomeStats(const QList<InstallmentWithTransaction> &rows);

namespace domain {

// A counterparty of the seller.
struct Contact {
    qint64 id = 0;
    QString hashId;
    std::optional<QString> userHash;
    bool isVerified = false;
    QString name;
    std::optional<QString> phone;
    bool shareEnabled = false;
    std::optional<QString> creditGrade;
    std::optional<int> creditScore;
    double balance = 0;
    std::optional<QDateTime> lastSyncAt;
    std::optional<QDateTime> createdAt;

    bool canMessage() const { return isVerified && userHash && !userHash->isEmpty(); }
    bool hasCredit() const { return creditGrade && !creditGrade->trimmed().isEmpty(); }
    // A copy with the grade and score replaced and the balance set to 0.
    Contact copyWith(std::optional<QString> creditGrade, std::optional<int> creditScore) const;

    bool operator==(const Contact &) const = default;
};

} // namespace domain

// A product of the seller's local catalogue.
struct SellerProduct {
    qint64 id = 0;
    QString name;
    qint64 totalSoldQty = 0;
    double unitPriceToman = 0;
    double totalRevenueToman = 0;

    bool operator==(const SellerProduct &) const = default;
};

// One page of a catalogue search.
struct ProductPage {
    static constexpr int kPageSize = 20;

    QList<SellerProduct> items;
    int total = 0;
    int page = 1;
    int pageSize = kPageSize;
};

// The seller dashboard's totals.
struct TransactionSummary {
    double totalCredit = 0;
    double totalDebit = 0;
    std::optional<int> customers;
};

// Outstanding totals in Toman.
struct LedgerTotals {
    double totalCredit = 0;
    double totalDebit = 0;
};

// The due-installment overview.
struct DutyInstallmentsOverview {
    QList<InstallmentWithTransaction> items;
    int total = 0;
};
