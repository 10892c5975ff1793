#pragma once

// Row records, companions and table classes of the eight tables of an account's
// database. Columns, fields and slots are in declaration order throughout.

#include "core/database/sql_values.h"
#include "core/database/table_schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One row of local_transactions.
struct LocalTransaction {
    qint64 id = 0;
    QString type{};
    double amount = 0.0;
    QString counterpartyHash{};
    std::optional<QString> description{};
    QDateTime transactionDate{};
    QString status{};
    QString businessType{};
    QString lineItemsJson{};
    QString createdByHash{};
    QDateTime createdAt{};
    QDateTime updatedAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const LocalTransaction &other) const;
    static LocalTransaction read(const RowReader &r);
};
size_t qHash(const LocalTransaction &row, size_t seed = 0);

// Partial row of local_transactions for inserts and updates: every slot absent unless given.
struct LocalTransactionsCompanion {
    Value<qint64> id{};
    Value<QString> type{};
    Value<double> amount{};
    Value<QString> counterpartyHash{};
    Value<std::optional<QString>> description{};
    Value<QDateTime> transactionDate{};
    Value<QString> status{};
    Value<QString> businessType{};
    Value<QString> lineItemsJson{};
    Value<QString> createdByHash{};
    Value<QDateTime> createdAt{};
    Value<QDateTime> updatedAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static LocalTransactionsCompanion insert(QString type, double amount, QString counterpartyHash,
                                             QDateTime transactionDate, QDateTime createdAt, QDateTime updatedAt,
                                             Value<std::optional<QString>> description = {}, Value<QString> status = {},
                                             Value<QString> businessType = {}, Value<QString> lineItemsJson = {},
                                             Value<QString> createdByHash = {}, Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const LocalTransactionsCompanion &other) const = default;
};

class LocalTransactionsTable : public Table<LocalTransaction, LocalTransactionsCompanion> {
public:
    explicit LocalTransactionsTable(AppDatabase *db, const QString &alias = {});
    LocalTransactionsTable createAlias(const QString &alias) const { return LocalTransactionsTable(database(), alias); }

    const Column id, type, amount, counterpartyHash, description, transactionDate, status, businessType, lineItemsJson,
        createdByHash, createdAt, updatedAt;
};

// One row of local_installments.
struct LocalInstallment {
    qint64 id = 0;
    qint64 transactionId = 0;
    qint64 installmentNumber = 0;
    double amount = 0.0;
    QDateTime dueDate{};
    QString status{};
    std::optional<QDateTime> paidAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const LocalInstallment &other) const;
    static LocalInstallment read(const RowReader &r);
};
size_t qHash(const LocalInstallment &row, size_t seed = 0);

// Partial row of local_installments for inserts and updates: every slot absent unless given.
struct LocalInstallmentsCompanion {
    Value<qint64> id{};
    Value<qint64> transactionId{};
    Value<qint64> installmentNumber{};
    Value<double> amount{};
    Value<QDateTime> dueDate{};
    Value<QString> status{};
    Value<std::optional<QDateTime>> paidAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static LocalInstallmentsCompanion insert(qint64 transactionId, qint64 installmentNumber, double amount,
                                             QDateTime dueDate, Value<QString> status = {},
                                             Value<std::optional<QDateTime>> paidAt = {}, Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const LocalInstallmentsCompanion &other) const = default;
};

class LocalInstallmentsTable : public Table<LocalInstallment, LocalInstallmentsCompanion> {
public:
    explicit LocalInstallmentsTable(AppDatabase *db, const QString &alias = {});
    LocalInstallmentsTable createAlias(const QString &alias) const { return LocalInstallmentsTable(database(), alias); }

    const Column id, transactionId, installmentNumber, amount, dueDate, status, paidAt;
};

// One row of local_installment_payments.
struct LocalInstallmentPayment {
    qint64 id = 0;
    qint64 transactionId = 0;
    qint64 installmentNumber = 0;
    double amount = 0.0;
    QString bankCode{};
    QString paymentMethod{};
    QString trackingNumber{};
    QDateTime paidAt{};
    QString note{};
    QString recordedByRole{};
    std::optional<qint64> serverPaymentId{};
    std::optional<qint64> bankSmsReceiptId{};
    QString attachmentFileIdsJson{};
    QDateTime createdAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const LocalInstallmentPayment &other) const;
    static LocalInstallmentPayment read(const RowReader &r);
};
size_t qHash(const LocalInstallmentPayment &row, size_t seed = 0);

// Partial row of local_installment_payments for inserts and updates: every slot absent unless given.
struct LocalInstallmentPaymentsCompanion {
    Value<qint64> id{};
    Value<qint64> transactionId{};
    Value<qint64> installmentNumber{};
    Value<double> amount{};
    Value<QString> bankCode{};
    Value<QString> paymentMethod{};
    Value<QString> trackingNumber{};
    Value<QDateTime> paidAt{};
    Value<QString> note{};
    Value<QString> recordedByRole{};
    Value<std::optional<qint64>> serverPaymentId{};
    Value<std::optional<qint64>> bankSmsReceiptId{};
    Value<QString> attachmentFileIdsJson{};
    Value<QDateTime> createdAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static LocalInstallmentPaymentsCompanion insert(qint64 transactionId, qint64 installmentNumber, double amount,
                                                    QDateTime paidAt, QDateTime createdAt, Value<QString> bankCode = {},
                                                    Value<QString> paymentMethod = {},
                                                    Value<QString> trackingNumber = {}, Value<QString> note = {},
                                                    Value<QString> recordedByRole = {},
                                                    Value<std::optional<qint64>> serverPaymentId = {},
                                                    Value<std::optional<qint64>> bankSmsReceiptId = {},
                                                    Value<QString> attachmentFileIdsJson = {}, Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const LocalInstallmentPaymentsCompanion &other) const = default;
};

class LocalInstallmentPaymentsTable : public Table<LocalInstallmentPayment, LocalInstallmentPaymentsCompanion> {
public:
    explicit LocalInstallmentPaymentsTable(AppDatabase *db, const QString &alias = {});
    LocalInstallmentPaymentsTable createAlias(const QString &alias) const {
        return LocalInstallmentPaymentsTable(database(), alias);
    }

    const Column id, transactionId, installmentNumber, amount, bankCode, paymentMethod, trackingNumber, paidAt, note,
        recordedByRole, serverPaymentId, bankSmsReceiptId, attachmentFileIdsJson, createdAt;
};

// One row of local_bank_sms_receipts.
struct LocalBankSmsReceipt {
    qint64 id = 0;
    std::optional<qint64> transactionId{};
    std::optional<qint64> installmentNumber{};
    QString trackingNumber{};
    QString senderAddress{};
    QString smsBody{};
    QDateTime smsDate{};
    QDateTime createdAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const LocalBankSmsReceipt &other) const;
    static LocalBankSmsReceipt read(const RowReader &r);
};
size_t qHash(const LocalBankSmsReceipt &row, size_t seed = 0);

// Partial row of local_bank_sms_receipts for inserts and updates: every slot absent unless given.
struct LocalBankSmsReceiptsCompanion {
    Value<qint64> id{};
    Value<std::optional<qint64>> transactionId{};
    Value<std::optional<qint64>> installmentNumber{};
    Value<QString> trackingNumber{};
    Value<QString> senderAddress{};
    Value<QString> smsBody{};
    Value<QDateTime> smsDate{};
    Value<QDateTime> createdAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static LocalBankSmsReceiptsCompanion insert(QString trackingNumber, QString smsBody, QDateTime smsDate,
                                                QDateTime createdAt, Value<std::optional<qint64>> transactionId = {},
                                                Value<std::optional<qint64>> installmentNumber = {},
                                                Value<QString> senderAddress = {}, Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const LocalBankSmsReceiptsCompanion &other) const = default;
};

class LocalBankSmsReceiptsTable : public Table<LocalBankSmsReceipt, LocalBankSmsReceiptsCompanion> {
public:
    explicit LocalBankSmsReceiptsTable(AppDatabase *db, const QString &alias = {});
    LocalBankSmsReceiptsTable createAlias(const QString &alias) const {
        return LocalBankSmsReceiptsTable(database(), alias);
    }

    const Column id, transactionId, installmentNumber, trackingNumber, senderAddress, smsBody, smsDate, createdAt;
};

// One row of local_products.
struct LocalProduct {
    qint64 id = 0;
    QString name{};
    QString normalizedName{};
    qint64 stockQty = 0;
    double unitPriceToman = 0.0;
    qint64 totalSoldQty = 0;
    double totalRevenueToman = 0.0;
    QDateTime createdAt{};
    QDateTime updatedAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const LocalProduct &other) const;
    static LocalProduct read(const RowReader &r);
};
size_t qHash(const LocalProduct &row, size_t seed = 0);

// Partial row of local_products for inserts and updates: every slot absent unless given.
struct LocalProductsCompanion {
    Value<qint64> id{};
    Value<QString> name{};
    Value<QString> normalizedName{};
    Value<qint64> stockQty{};
    Value<double> unitPriceToman{};
    Value<qint64> totalSoldQty{};
    Value<double> totalRevenueToman{};
    Value<QDateTime> createdAt{};
    Value<QDateTime> updatedAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static LocalProductsCompanion insert(QString name, QString normalizedName, QDateTime createdAt, QDateTime updatedAt,
                                         Value<qint64> stockQty = {}, Value<double> unitPriceToman = {},
                                         Value<qint64> totalSoldQty = {}, Value<double> totalRevenueToman = {},
                                         Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const LocalProductsCompanion &other) const = default;
};

class LocalProductsTable : public Table<LocalProduct, LocalProductsCompanion> {
public:
    explicit LocalProductsTable(AppDatabase *db, const QString &alias = {});
    LocalProductsTable createAlias(const QString &alias) const { return LocalProductsTable(database(), alias); }

    const Column id, name, normalizedName, stockQty, unitPriceToman, totalSoldQty, totalRevenueToman, createdAt,
        updatedAt;
};

namespace db {

// One row of contacts.
struct Contact {
    qint64 id = 0;
    QString hashId{};
    std::optional<QString> userHash{};
    bool isVerified = false;
    QString displayName{};
    QString role{};
    bool shareEnabled = false;
    std::optional<QByteArray> publicKey{};
    std::optional<QByteArray> avatarData{};
    std::optional<QDateTime> lastSyncAt{};
    QDateTime createdAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const Contact &other) const;
    static Contact read(const RowReader &r);
};
size_t qHash(const Contact &row, size_t seed = 0);
} // namespace db

// Partial row of contacts for inserts and updates: every slot absent unless given.
struct ContactsCompanion {
    Value<qint64> id{};
    Value<QString> hashId{};
    Value<std::optional<QString>> userHash{};
    Value<bool> isVerified{};
    Value<QString> displayName{};
    Value<QString> role{};
    Value<bool> shareEnabled{};
    Value<std::optional<QByteArray>> publicKey{};
    Value<std::optional<QByteArray>> avatarData{};
    Value<std::optional<QDateTime>> lastSyncAt{};
    Value<QDateTime> createdAt{};

    // The insert constructor: the values an insert must supply, then the optional slots.
    static ContactsCompanion insert(QString hashId, QString displayName, QString role, QDateTime createdAt,
                                    Value<std::optional<QString>> userHash = {}, Value<bool> isVerified = {},
                                    Value<bool> shareEnabled = {}, Value<std::optional<QByteArray>> publicKey = {},
                                    Value<std::optional<QByteArray>> avatarData = {},
                                    Value<std::optional<QDateTime>> lastSyncAt = {}, Value<qint64> id = {});

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const ContactsCompanion &other) const = default;
};

class ContactsTable : public Table<db::Contact, ContactsCompanion> {
public:
    explicit ContactsTable(AppDatabase *db, const QString &alias = {});
    ContactsTable createAlias(const QString &alias) const { return ContactsTable(database(), alias); }

    const Column id, hashId, userHash, isVerified, displayName, role, shareEnabled, publicKey, avatarData, lastSyncAt,
        createdAt;
};

// One row of offline_actions_queue.
struct OfflineActionsQueueData {
    qint64 id = 0;
    QString actionType{};
    QString payload{};
    QString endpoint{};
    QString method{};
    qint64 retryCount = 0;
    QDateTime createdAt{};
    QDateTime nextRetryAt{};
    QString status{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const OfflineActionsQueueData &other) const;
    static OfflineActionsQueueData read(const RowReader &r);
};
size_t qHash(const OfflineActionsQueueData &row, size_t seed = 0);

// Partial row of offline_actions_queue for inserts and updates: every slot absent unless given.
struct OfflineActionsQueueCompanion {
    Value<qint64> id{};
    Value<QString> actionType{};
    Value<QString> payload{};
    Value<QString> endpoint{};
    Value<QString> method{};
    Value<qint64> retryCount{};
    Value<QDateTime> createdAt{};
    Value<QDateTime> nextRetryAt{};
    Value<QString> status{};

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const OfflineActionsQueueCompanion &other) const = default;
};

class OfflineActionsQueueTable : public Table<OfflineActionsQueueData, OfflineActionsQueueCompanion> {
public:
    explicit OfflineActionsQueueTable(AppDatabase *db, const QString &alias = {});
    OfflineActionsQueueTable createAlias(const QString &alias) const {
        return OfflineActionsQueueTable(database(), alias);
    }

    const Column id, actionType, payload, endpoint, method, retryCount, createdAt, nextRetryAt, status;
};

// One row of user_settings.
struct UserSetting {
    QString key{};
    QString value{};
    QDateTime updatedAt{};

    // The row as column values: every field that holds a value (a null field is left out).
    ColumnValues toColumns() const;
    // The JSON form: one member per field, named by the field.
    QJsonObject toJson() const;
    // The same JSON form as compact text with the members in declaration order.
    QByteArray toJsonText() const;
    QString toString() const;
    bool operator==(const UserSetting &other) const;
    static UserSetting read(const RowReader &r);
};
size_t qHash(const UserSetting &row, size_t seed = 0);

// Partial row of user_settings for inserts and updates: every slot absent unless given.
struct UserSettingsCompanion {
    Value<QString> key{};
    Value<QString> value{};
    Value<QDateTime> updatedAt{};
    Value<qint64> rowid{}; // SQLite's implicit row id; never written

    // The insert constructor: the values an insert must supply, then the optional slots.
    static UserSettingsCompanion insert(QString key, QString value, QDateTime updatedAt);

    // The present slots as column values (a present null is written as NULL).
    ColumnValues toColumns() const;
    QString toString() const;
    bool operator==(const UserSettingsCompanion &other) const = default;
};

class UserSettingsTable : public Table<UserSetting, UserSettingsCompanion> {
public:
    explicit UserSettingsTable(AppDatabase *db, const QString &alias = {});
    UserSettingsTable createAlias(const QString &alias) const { return UserSettingsTable(database(), alias); }

    const Column key, value, updatedAt;
};
