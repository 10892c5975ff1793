#pragma once

#include "core/domain/transaction_catalogue.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Quick records: personal credit or debit entries about someone without an account. They
// live only on the server; these are the values exchanged with it. Every fromJson keeps the
// integer part of numbers, gives the defaults below for missing or null keys and throws
// TypeError for a key that holds another JSON type.

// One installment of a quick record.
struct QuickInstallment {
    int number = 1;
    qint64 amountRials = 0;
    QDateTime dueDate;
    QString status = QStringLiteral("pending");

    static QuickInstallment fromJson(const QJsonObject &json);
    // "number", "amount_rials", "due_date" (UTC), "status".
    OrderedJson toJson() const;
    bool operator==(const QuickInstallment &) const = default;
};

// One quick record, identified by localId (the moment of its first save, in milliseconds).
struct QuickTransaction {
    qint64 localId = 0;
    std::optional<qint64> folderId;
    QString manualPersonName;
    QString manualCompanyName;
    QString phone;
    QString type = QStringLiteral("credit");
    TransactionBusinessType businessType = TransactionBusinessType::goods;
    qint64 amountRials = 0;
    QString description;
    QDateTime transactionDate;
    int sortOrder = 0;
    QList<QuickInstallment> installments;

    bool hasPhone() const { return !phone.trimmed().isEmpty(); }
    bool isCredit() const { return type == QStringLiteral("credit"); }

    static QuickTransaction fromJson(const QJsonObject &json);
    // Exact match of the wire texts; anything else reads as goods.
    static TransactionBusinessType businessTypeFromWire(const QString &text);
    // The save body, keys in the server's order.
    OrderedJson toCreateJson() const;
    bool operator==(const QuickTransaction &) const = default;
};

// One page of records.
struct QuickTransactionPage {
    QList<QuickTransaction> transactions;
    bool hasMore = false;

    static QuickTransactionPage fromJson(const QJsonObject &json);
};

// One folder; folders form a tree through parentId.
struct QuickFolder {
    qint64 id = 0;
    std::optional<qint64> parentId;
    QString name;
    int sortOrder = 0;

    static QuickFolder fromJson(const QJsonObject &json);
    bool operator==(const QuickFolder &) const = default;
};

// A scheduled SMS reminder about one record, sent to the user's own number.
struct QuickReminder {
    qint64 id = 0;
    qint64 localId = 0;
    QDateTime remindAt;
    QString message;
    QString status = QStringLiteral("pending");
    int attempts = 0;
    std::optional<QDateTime> sentAt;
    QString errorMessage;

    bool isPending() const { return status == QStringLiteral("pending"); }
    bool isActive() const { return isPending() || status == QStringLiteral("processing"); }
    bool isSent() const { return status == QStringLiteral("sent"); }
    bool isFailed() const { return status == QStringLiteral("failed"); }

    static QuickReminder fromJson(const QJsonObject &json);
    bool operator==(const QuickReminder &) const = default;
};

// One entry of a reorder request: a folder by id or a record by localId.
struct QuickOrderEntry {
    QString kind; // "folder" or "transaction"
    qint64 id = 0;

    OrderedJson toJson() const;
};

struct SpendingCategoryInsight {
    QString category = QStringLiteral("سایر");
    qint64 amountRials = 0;
    double percent = 0;
    QString explanation;

    static SpendingCategoryInsight fromJson(const QJsonObject &json);
    bool operator==(const SpendingCategoryInsight &) const = default;
};

struct SavingOpportunity {
    QString title;
    QString action;
    qint64 estimatedMonthlySavingRials = 0;

    static SavingOpportunity fromJson(const QJsonObject &json);
    bool operator==(const SavingOpportunity &) const = default;
};

// The result of one AI expense analysis. Elements of the wrong kind in its lists are skipped.
struct QuickTransactionAIAnalysis {
    QString summary;
    QString budgetHealth = QStringLiteral("needs_attention");
    QList<SpendingCategoryInsight> topSpendingCategories;
    QList<SavingOpportunity> savingOpportunities;
    qint64 estimatedMonthlySavingRials = 0;
    QStringList warnings;
    int transactionCount = 0;
    qint64 totalExpenseRials = 0;

    static QuickTransactionAIAnalysis fromJson(const QJsonObject &json);
    bool operator==(const QuickTransactionAIAnalysis &) const = default;
};
