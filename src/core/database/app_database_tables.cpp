/*
 * Maps eight SQLite tables to C++ values and back. For each table a static array fixes the column
 * order, and that order is the shared contract: the table's column members, the row's toColumns()
 * and read(), and the companion's toColumns() all address a column by the same position. A row
 * carries a full record, while a companion carries slots that may be absent, so a write can name
 * just some of the columns. JSON, text, equality and hashing are spelled out field by field, so a
 * new column has to be added in each of these places for its table.
 */
#include "core/database/app_database_tables.h"

#include "core/database/table_rendering.h"

using namespace table_rendering;

namespace {
// An entry gives the SQL name, the name used in C++ and JSON, the kind, whether NULL is allowed,
// the default, an extra constraint and a flag set for the integer id. Defaults are SQL text, hence
// the inner quotes that make 'pending' a string literal. Positions matter: counterparty_hash is
// entry 3 here, col(3) in the table, v[3] in both toColumns() methods and r.text(3) in read().
const ColumnDefinition kLocalTransactionsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"type", "type", ColumnKind::Text, false, nullptr, nullptr, false},
    {"amount", "amount", ColumnKind::Real, false, nullptr, nullptr, false},
    {"counterparty_hash", "counterpartyHash", ColumnKind::Text, false, nullptr, nullptr, false},
    {"description", "description", ColumnKind::Text, true, nullptr, nullptr, false},
    {"transaction_date", "transactionDate", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"status", "status", ColumnKind::Text, false, "'pending'", nullptr, false},
    {"business_type", "businessType", ColumnKind::Text, false, "'goods'", nullptr, false},
    {"line_items_json", "lineItemsJson", ColumnKind::Text, false, "'[]'", nullptr, false},
    {"created_by_hash", "createdByHash", ColumnKind::Text, false, "''", nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"updated_at", "updatedAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

// The base class is built before the members, so col(n) can already rely on the column list handed
// to Table. AppDatabase runs this from its own member initialisers, passing itself while its
// access object pointers, declared further down, do not exist yet; nothing done here may reach for
// them through db.
LocalTransactionsTable::LocalTransactionsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::LocalTransactions, "local_transactions", "LocalTransaction", kLocalTransactionsColumns, 0,
            alias),
      id(col(0)), type(col(1)), amount(col(2)), counterpartyHash(col(3)), description(col(4)), transactionDate(col(5)),
      status(col(6)), businessType(col(7)), lineItemsJson(col(8)), createdByHash(col(9)), createdAt(col(10)),
      updatedAt(col(11)) {}

// Builds one value per column, in the order of kLocalTransactionsColumns. The container gets its
// 12 entries up front and is filled by index, so a column added to the array needs a larger size
// as well as a new line here; index 12 would lie past the end.
ColumnValues LocalTransaction::toColumns() const {
    // One converter serves the three dates of the row.
    RowDateTimes dates;
    ColumnValues v(12);
    v[0] = toSql(id);
    v[1] = toSql(type);
    v[2] = toSql(amount);
    v[3] = toSql(counterpartyHash);
    // A missing description assigns nothing, so entry 4 stays as it was constructed. The test is
    // needed because dereferencing an empty optional is undefined.
    if (description) v[4] = toSql(*description);
    v[5] = dates(transactionDate);
    v[6] = toSql(status);
    v[7] = toSql(businessType);
    v[8] = toSql(lineItemsJson);
    v[9] = toSql(createdByHash);
    v[10] = dates(createdAt);
    v[11] = dates(updatedAt);
    return v;
}

namespace {
// The single list behind both JSON forms, so toJson() and toJsonText() cannot drift apart in names
// or values. The keys are the second names of the column entries, not the SQL ones:
// transaction_date appears as transactionDate. The row types share this function name, and the
// argument type picks the overload.
JsonMembers jsonMembersOf(const LocalTransaction &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("type"), jsonValue(row.type)},
        {QStringLiteral("amount"), jsonValue(row.amount)},
        {QStringLiteral("counterpartyHash"), jsonValue(row.counterpartyHash)},
        {QStringLiteral("description"), jsonValue(row.description)},
        {QStringLiteral("transactionDate"), jsonValue(row.transactionDate)},
        {QStringLiteral("status"), jsonValue(row.status)},
        {QStringLiteral("businessType"), jsonValue(row.businessType)},
        {QStringLiteral("lineItemsJson"), jsonValue(row.lineItemsJson)},
        {QStringLiteral("createdByHash"), jsonValue(row.createdByHash)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
        {QStringLiteral("updatedAt"), jsonValue(row.updatedAt)},
    };
}
} // namespace

// QJsonObject keeps its members sorted by key, so the order of the list is lost here: amount comes
// out first, although id is listed first.
QJsonObject LocalTransaction::toJson() const { return jsonObject(jsonMembersOf(*this)); }

// Works from the member list and not from toJson(), because a QJsonObject would no longer hold the
// column order.
QByteArray LocalTransaction::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// Joins label and value pairs in column order into one line, in brackets after the type name. No
// quotes or escapes are added around a value here, so a description that contains a comma and a
// label can look like a further field. The text is for reading, not for parsing back.
QString LocalTransaction::toString() const {
    return QStringLiteral("LocalTransaction(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("type: ") + plainText(type) + QStringLiteral(", ") + QStringLiteral("amount: ") +
           plainText(amount) + QStringLiteral(", ") + QStringLiteral("counterpartyHash: ") +
           plainText(counterpartyHash) + QStringLiteral(", ") + QStringLiteral("description: ") +
           plainText(description) + QStringLiteral(", ") + QStringLiteral("transactionDate: ") +
           plainText(transactionDate) + QStringLiteral(", ") + QStringLiteral("status: ") + plainText(status) +
           QStringLiteral(", ") + QStringLiteral("businessType: ") + plainText(businessType) + QStringLiteral(", ") +
           QStringLiteral("lineItemsJson: ") + plainText(lineItemsJson) + QStringLiteral(", ") +
           QStringLiteral("createdByHash: ") + plainText(createdByHash) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + plainText(createdAt) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           plainText(updatedAt) + QStringLiteral(")");
}

// Equality is about content, not identity: all twelve fields have to match. The chain stops at the
// first difference, so rows with ids 4 and 5 are told apart without a look at the other eleven
// fields. A field that is hashed in qHash() must also be compared here, or two equal rows could
// end up with different hashes.
bool LocalTransaction::operator==(const LocalTransaction &o) const {
    return sameValue(id, o.id) && sameValue(type, o.type) && sameValue(amount, o.amount) &&
           sameValue(counterpartyHash, o.counterpartyHash) && sameValue(description, o.description) &&
           sameValue(transactionDate, o.transactionDate) && sameValue(status, o.status) &&
           sameValue(businessType, o.businessType) && sameValue(lineItemsJson, o.lineItemsJson) &&
           sameValue(createdByHash, o.createdByHash) && sameValue(createdAt, o.createdAt) &&
           sameValue(updatedAt, o.updatedAt);
}

// Order counts twice: the number picks the column, and the place inside the braces picks the
// field. Exchanging two text columns, such as type at 1 and counterpartyHash at 3, would still
// compile and quietly swap their contents. Column 4 uses optText() because description is the only
// nullable column of this table.
LocalTransaction LocalTransaction::read(const RowReader &r) {
    return LocalTransaction{
        r.integer(0), r.text(1), r.real(2), r.text(3), r.optText(4),   r.dateTime(5),
        r.text(6),    r.text(7), r.text(8), r.text(9), r.dateTime(10), r.dateTime(11),
    };
}

// Starts from the caller's seed and feeds each result into the next hashCombine(), in a fixed
// order, so equal rows reach the same hash for the same seed. A field left out here costs only
// more collisions, while one added here but not to operator== would break lookups.
size_t qHash(const LocalTransaction &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.type));
    h = hashCombine(h, hashOf(row.amount));
    h = hashCombine(h, hashOf(row.counterpartyHash));
    // Passed as the optional itself, so a missing description still takes part in the hash instead
    // of being skipped.
    h = hashCombine(h, hashOf(row.description));
    h = hashCombine(h, hashOf(row.transactionDate));
    h = hashCombine(h, hashOf(row.status));
    h = hashCombine(h, hashOf(row.businessType));
    h = hashCombine(h, hashOf(row.lineItemsJson));
    h = hashCombine(h, hashOf(row.createdByHash));
    h = hashCombine(h, hashOf(row.createdAt));
    h = hashCombine(h, hashOf(row.updatedAt));
    return h;
}

// Unlike the row's toColumns(), this fills only the entries whose slots are present. With status
// alone present, v[6] is set and the other eleven entries stay as constructed, which is what makes
// a change to a single column expressible without knowing the rest of the record.
ColumnValues LocalTransactionsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(12);
    if (id.present()) v[0] = toSql(id.value());
    if (type.present()) v[1] = toSql(type.value());
    if (amount.present()) v[2] = toSql(amount.value());
    if (counterpartyHash.present()) v[3] = toSql(counterpartyHash.value());
    // Two kinds of absence meet here. An absent slot skips the line and leaves the entry alone; a
    // present slot that holds no string still goes through toSql() and counts as a value. That is
    // how clearing the description differs from not touching it.
    if (description.present()) v[4] = toSql(description.value());
    if (transactionDate.present()) v[5] = dates(transactionDate.value());
    if (status.present()) v[6] = toSql(status.value());
    if (businessType.present()) v[7] = toSql(businessType.value());
    if (lineItemsJson.present()) v[8] = toSql(lineItemsJson.value());
    if (createdByHash.present()) v[9] = toSql(createdByHash.value());
    if (createdAt.present()) v[10] = dates(createdAt.value());
    if (updatedAt.present()) v[11] = dates(updatedAt.value());
    return v;
}

// Goes over all twelve slots whether or not they are present, leaving it to slotText() to show an
// absent one. The text therefore has the same labels for every companion of this table.
QString LocalTransactionsCompanion::toString() const {
    return QStringLiteral("LocalTransactionsCompanion(") + QStringLiteral("id: ") + slotText(id) +
           QStringLiteral(", ") + QStringLiteral("type: ") + slotText(type) + QStringLiteral(", ") +
           QStringLiteral("amount: ") + slotText(amount) + QStringLiteral(", ") + QStringLiteral("counterpartyHash: ") +
           slotText(counterpartyHash) + QStringLiteral(", ") + QStringLiteral("description: ") + slotText(description) +
           QStringLiteral(", ") + QStringLiteral("transactionDate: ") + slotText(transactionDate) +
           QStringLiteral(", ") + QStringLiteral("status: ") + slotText(status) + QStringLiteral(", ") +
           QStringLiteral("businessType: ") + slotText(businessType) + QStringLiteral(", ") +
           QStringLiteral("lineItemsJson: ") + slotText(lineItemsJson) + QStringLiteral(", ") +
           QStringLiteral("createdByHash: ") + slotText(createdByHash) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + slotText(createdAt) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           slotText(updatedAt) + QStringLiteral(")");
}

// The plain parameters are the columns that are neither nullable nor given a default, so a caller
// cannot forget them. The Value parameters are the nullable column, those with a default, and id.
// Parameter order is not column order: transactionDate, createdAt and updatedAt stand side by side
// with the same type, so exchanged arguments compile without complaint.
LocalTransactionsCompanion LocalTransactionsCompanion::insert(
    QString type, double amount, QString counterpartyHash, QDateTime transactionDate, QDateTime createdAt,
    QDateTime updatedAt, Value<std::optional<QString>> description, Value<QString> status, Value<QString> businessType,
    Value<QString> lineItemsJson, Value<QString> createdByHash, Value<qint64> id) {
    LocalTransactionsCompanion c;
    c.id = std::move(id);
    c.type = std::move(type);
    // Moving a double merely copies it. The moves matter for the strings, dates and slots, which
    // arrive by value and are not used again.
    c.amount = std::move(amount);
    c.counterpartyHash = std::move(counterpartyHash);
    c.description = std::move(description);
    c.transactionDate = std::move(transactionDate);
    c.status = std::move(status);
    c.businessType = std::move(businessType);
    c.lineItemsJson = std::move(lineItemsJson);
    c.createdByHash = std::move(createdByHash);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
}

namespace {
// With foreign keys enforced, a transaction has to be stored before its installments and cannot be
// deleted while they remain, as no ON DELETE rule is given. SQLite by default leaves that
// enforcement off until the connection switches it on. paid_at is the one nullable column, and
// status starts at 'pending' when an insert leaves it out.
const ColumnDefinition kLocalInstallmentsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"transaction_id", "transactionId", ColumnKind::Integer, false, nullptr, "REFERENCES local_transactions (id)",
     false},
    {"installment_number", "installmentNumber", ColumnKind::Integer, false, nullptr, nullptr, false},
    {"amount", "amount", ColumnKind::Real, false, nullptr, nullptr, false},
    {"due_date", "dueDate", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"status", "status", ColumnKind::Text, false, "'pending'", nullptr, false},
    {"paid_at", "paidAt", ColumnKind::DateTime, true, nullptr, nullptr, false},
};
} // namespace

// The number in col(n) is an index into kLocalInstallmentsColumns and has no meaning for another
// table: status is 5 here but 6 in LocalTransactionsTable, and amount is 3 here but 2 there.
LocalInstallmentsTable::LocalInstallmentsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::LocalInstallments, "local_installments", "LocalInstallment", kLocalInstallmentsColumns, 0,
            alias),
      id(col(0)), transactionId(col(1)), installmentNumber(col(2)), amount(col(3)), dueDate(col(4)), status(col(5)),
      paidAt(col(6)) {}

// Six of the seven entries are set for every row. Only entry 6 can stay unassigned, namely when
// the installment has no paidAt.
ColumnValues LocalInstallment::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(7);
    v[0] = toSql(id);
    v[1] = toSql(transactionId);
    v[2] = toSql(installmentNumber);
    v[3] = toSql(amount);
    v[4] = dates(dueDate);
    v[5] = toSql(status);
    if (paidAt) v[6] = dates(*paidAt);
    return v;
}

namespace {
// paidAt is handed over as an optional, so its key is listed for every row, with or without a
// date. Readers of the JSON can count on the same seven members each time.
JsonMembers jsonMembersOf(const LocalInstallment &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("transactionId"), jsonValue(row.transactionId)},
        {QStringLiteral("installmentNumber"), jsonValue(row.installmentNumber)},
        {QStringLiteral("amount"), jsonValue(row.amount)},
        {QStringLiteral("dueDate"), jsonValue(row.dueDate)},
        {QStringLiteral("status"), jsonValue(row.status)},
        {QStringLiteral("paidAt"), jsonValue(row.paidAt)},
    };
}
} // namespace

QJsonObject LocalInstallment::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray LocalInstallment::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// The labels are the C++ field names, and paidAt keeps its label even when the optional is empty,
// since plainText() receives it whole.
QString LocalInstallment::toString() const {
    return QStringLiteral("LocalInstallment(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("transactionId: ") + plainText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + plainText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("amount: ") + plainText(amount) + QStringLiteral(", ") + QStringLiteral("dueDate: ") +
           plainText(dueDate) + QStringLiteral(", ") + QStringLiteral("status: ") + plainText(status) +
           QStringLiteral(", ") + QStringLiteral("paidAt: ") + plainText(paidAt) + QStringLiteral(")");
}

// Two reads of the same installment, one before and one after its status changed, are unequal
// although the id is the same. Whether an empty paidAt equals another empty one is decided by
// sameValue(), which gets both optionals.
bool LocalInstallment::operator==(const LocalInstallment &o) const {
    return sameValue(id, o.id) && sameValue(transactionId, o.transactionId) &&
           sameValue(installmentNumber, o.installmentNumber) && sameValue(amount, o.amount) &&
           sameValue(dueDate, o.dueDate) && sameValue(status, o.status) && sameValue(paidAt, o.paidAt);
}

// The first three columns are all integers, so the accessors give no hint when their order is
// mixed up. A result row starting 12, 7, 2 becomes the installment with id 12, belonging to
// transaction 7, with installment number 2.
LocalInstallment LocalInstallment::read(const RowReader &r) {
    return LocalInstallment{
        r.integer(0), r.integer(1), r.integer(2), r.real(3), r.dateTime(4), r.text(5), r.optDateTime(6),
    };
}

// Covers the same seven fields as operator==, including status and paidAt, which may change over
// time. A set of rows can thus hold one installment twice, in two states; use the id as the key
// where only identity matters.
size_t qHash(const LocalInstallment &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.transactionId));
    h = hashCombine(h, hashOf(row.installmentNumber));
    h = hashCombine(h, hashOf(row.amount));
    h = hashCombine(h, hashOf(row.dueDate));
    h = hashCombine(h, hashOf(row.status));
    h = hashCombine(h, hashOf(row.paidAt));
    return h;
}

// With just status and paidAt present, entries 5 and 6 are set and 0 to 4 stay unassigned. That is
// enough to describe a change to the payment state without repeating the amount or the due date.
ColumnValues LocalInstallmentsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(7);
    if (id.present()) v[0] = toSql(id.value());
    if (transactionId.present()) v[1] = toSql(transactionId.value());
    if (installmentNumber.present()) v[2] = toSql(installmentNumber.value());
    if (amount.present()) v[3] = toSql(amount.value());
    if (dueDate.present()) v[4] = dates(dueDate.value());
    if (status.present()) v[5] = toSql(status.value());
    // The converter receives the optional date itself here, while the row's toColumns() unwraps it
    // first. A present slot without a date therefore still assigns entry 6, which lets an update
    // take a paid date away again.
    if (paidAt.present()) v[6] = dates(paidAt.value());
    return v;
}

// Each slot is passed on unopened, so no present() test is needed here as it is in toColumns().
QString LocalInstallmentsCompanion::toString() const {
    return QStringLiteral("LocalInstallmentsCompanion(") + QStringLiteral("id: ") + slotText(id) +
           QStringLiteral(", ") + QStringLiteral("transactionId: ") + slotText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + slotText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("amount: ") + slotText(amount) + QStringLiteral(", ") + QStringLiteral("dueDate: ") +
           slotText(dueDate) + QStringLiteral(", ") + QStringLiteral("status: ") + slotText(status) +
           QStringLiteral(", ") + QStringLiteral("paidAt: ") + slotText(paidAt) + QStringLiteral(")");
}

// transactionId and installmentNumber are neighbours of the same type: insert(7, 2, ...) means
// installment 2 of transaction 7, and the reverse compiles just as well. status, paidAt and id
// come as slots because a row can be described without them.
LocalInstallmentsCompanion LocalInstallmentsCompanion::insert(qint64 transactionId, qint64 installmentNumber,
                                                              double amount, QDateTime dueDate, Value<QString> status,
                                                              Value<std::optional<QDateTime>> paidAt,
                                                              Value<qint64> id) {
    LocalInstallmentsCompanion c;
    // The assignments follow the column order and not the parameter order, so they can be checked
    // line by line against kLocalInstallmentsColumns.
    c.id = std::move(id);
    c.transactionId = std::move(transactionId);
    c.installmentNumber = std::move(installmentNumber);
    c.amount = std::move(amount);
    c.dueDate = std::move(dueDate);
    c.status = std::move(status);
    c.paidAt = std::move(paidAt);
    return c;
}

namespace {
// Only transaction_id carries a foreign key. server_payment_id and bank_sms_receipt_id are plain
// nullable integers, so this definition does not make the database check that a receipt id names
// an existing row of local_bank_sms_receipts, or clear the number when that row is deleted.
// attachment_file_ids_json keeps a list as text, with an empty JSON array as its default.
const ColumnDefinition kLocalInstallmentPaymentsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"transaction_id", "transactionId", ColumnKind::Integer, false, nullptr, "REFERENCES local_transactions (id)",
     false},
    {"installment_number", "installmentNumber", ColumnKind::Integer, false, nullptr, nullptr, false},
    {"amount", "amount", ColumnKind::Real, false, nullptr, nullptr, false},
    {"bank_code", "bankCode", ColumnKind::Text, false, "''", nullptr, false},
    {"payment_method", "paymentMethod", ColumnKind::Text, false, "'card_to_card'", nullptr, false},
    {"tracking_number", "trackingNumber", ColumnKind::Text, false, "''", nullptr, false},
    {"paid_at", "paidAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"note", "note", ColumnKind::Text, false, "''", nullptr, false},
    {"recorded_by_role", "recordedByRole", ColumnKind::Text, false, "''", nullptr, false},
    {"server_payment_id", "serverPaymentId", ColumnKind::Integer, true, nullptr, nullptr, false},
    {"bank_sms_receipt_id", "bankSmsReceiptId", ColumnKind::Integer, true, nullptr, nullptr, false},
    {"attachment_file_ids_json", "attachmentFileIdsJson", ColumnKind::Text, false, "'[]'", nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

// Fourteen members take positions 0 to 13. C++ initialises them in the order the class declares
// them, whatever the order written here, so none of them may be computed from another; each relies
// on the base class alone.
LocalInstallmentPaymentsTable::LocalInstallmentPaymentsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::LocalInstallmentPayments, "local_installment_payments", "LocalInstallmentPayment",
            kLocalInstallmentPaymentsColumns, 0, alias),
      id(col(0)), transactionId(col(1)), installmentNumber(col(2)), amount(col(3)), bankCode(col(4)),
      paymentMethod(col(5)), trackingNumber(col(6)), paidAt(col(7)), note(col(8)), recordedByRole(col(9)),
      serverPaymentId(col(10)), bankSmsReceiptId(col(11)), attachmentFileIdsJson(col(12)), createdAt(col(13)) {}

// Twelve entries are set for every payment. Only 10 and 11, the server's payment id and the
// receipt id, can stay unassigned.
ColumnValues LocalInstallmentPayment::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(14);
    v[0] = toSql(id);
    v[1] = toSql(transactionId);
    v[2] = toSql(installmentNumber);
    v[3] = toSql(amount);
    v[4] = toSql(bankCode);
    v[5] = toSql(paymentMethod);
    v[6] = toSql(trackingNumber);
    v[7] = dates(paidAt);
    v[8] = toSql(note);
    v[9] = toSql(recordedByRole);
    // Asks whether the optional holds a number, not whether the number is other than zero, so a
    // stored id of 0 is still written.
    if (serverPaymentId) v[10] = toSql(*serverPaymentId);
    if (bankSmsReceiptId) v[11] = toSql(*bankSmsReceiptId);
    v[12] = toSql(attachmentFileIdsJson);
    v[13] = dates(createdAt);
    return v;
}

namespace {
// attachmentFileIdsJson is handed over as the string it is stored as, not as a parsed list. A
// consumer therefore finds JSON text inside a JSON string and has to parse it a second time to
// reach the ids. The same holds for lineItemsJson of a transaction.
JsonMembers jsonMembersOf(const LocalInstallmentPayment &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("transactionId"), jsonValue(row.transactionId)},
        {QStringLiteral("installmentNumber"), jsonValue(row.installmentNumber)},
        {QStringLiteral("amount"), jsonValue(row.amount)},
        {QStringLiteral("bankCode"), jsonValue(row.bankCode)},
        {QStringLiteral("paymentMethod"), jsonValue(row.paymentMethod)},
        {QStringLiteral("trackingNumber"), jsonValue(row.trackingNumber)},
        {QStringLiteral("paidAt"), jsonValue(row.paidAt)},
        {QStringLiteral("note"), jsonValue(row.note)},
        {QStringLiteral("recordedByRole"), jsonValue(row.recordedByRole)},
        {QStringLiteral("serverPaymentId"), jsonValue(row.serverPaymentId)},
        {QStringLiteral("bankSmsReceiptId"), jsonValue(row.bankSmsReceiptId)},
        {QStringLiteral("attachmentFileIdsJson"), jsonValue(row.attachmentFileIdsJson)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
    };
}
} // namespace

QJsonObject LocalInstallmentPayment::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray LocalInstallmentPayment::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// The list of attachment ids appears as its stored text, so it brings its own commas and brackets
// into the line.
QString LocalInstallmentPayment::toString() const {
    return QStringLiteral("LocalInstallmentPayment(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("transactionId: ") + plainText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + plainText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("amount: ") + plainText(amount) + QStringLiteral(", ") + QStringLiteral("bankCode: ") +
           plainText(bankCode) + QStringLiteral(", ") + QStringLiteral("paymentMethod: ") + plainText(paymentMethod) +
           QStringLiteral(", ") + QStringLiteral("trackingNumber: ") + plainText(trackingNumber) +
           QStringLiteral(", ") + QStringLiteral("paidAt: ") + plainText(paidAt) + QStringLiteral(", ") +
           QStringLiteral("note: ") + plainText(note) + QStringLiteral(", ") + QStringLiteral("recordedByRole: ") +
           plainText(recordedByRole) + QStringLiteral(", ") + QStringLiteral("serverPaymentId: ") +
           plainText(serverPaymentId) + QStringLiteral(", ") + QStringLiteral("bankSmsReceiptId: ") +
           plainText(bankSmsReceiptId) + QStringLiteral(", ") + QStringLiteral("attachmentFileIdsJson: ") +
           plainText(attachmentFileIdsJson) + QStringLiteral(", ") + QStringLiteral("createdAt: ") +
           plainText(createdAt) + QStringLiteral(")");
}

// serverPaymentId takes part, so a payment stops being equal to its earlier copy as soon as that
// id is filled in. Code that wants to recognise the same payment before and after has to compare
// id instead.
bool LocalInstallmentPayment::operator==(const LocalInstallmentPayment &o) const {
    return sameValue(id, o.id) && sameValue(transactionId, o.transactionId) &&
           sameValue(installmentNumber, o.installmentNumber) && sameValue(amount, o.amount) &&
           sameValue(bankCode, o.bankCode) && sameValue(paymentMethod, o.paymentMethod) &&
           sameValue(trackingNumber, o.trackingNumber) && sameValue(paidAt, o.paidAt) && sameValue(note, o.note) &&
           sameValue(recordedByRole, o.recordedByRole) && sameValue(serverPaymentId, o.serverPaymentId) &&
           sameValue(bankSmsReceiptId, o.bankSmsReceiptId) &&
           sameValue(attachmentFileIdsJson, o.attachmentFileIdsJson) && sameValue(createdAt, o.createdAt);
}

// The two lines hold seven values each, positions 0 to 6 and 7 to 13. optInteger() at 10 and 11
// matches the two nullable columns; if another column becomes nullable in the array, it needs the
// opt accessor here and an optional field in the row.
LocalInstallmentPayment LocalInstallmentPayment::read(const RowReader &r) {
    return LocalInstallmentPayment{
        r.integer(0),  r.integer(1), r.integer(2), r.real(3),        r.text(4),        r.text(5),  r.text(6),
        r.dateTime(7), r.text(8),    r.text(9),    r.optInteger(10), r.optInteger(11), r.text(12), r.dateTime(13),
    };
}

// Free text such as note and trackingNumber goes into the hash too, so correcting a note gives the
// payment a different key in a hashed container.
size_t qHash(const LocalInstallmentPayment &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.transactionId));
    h = hashCombine(h, hashOf(row.installmentNumber));
    h = hashCombine(h, hashOf(row.amount));
    h = hashCombine(h, hashOf(row.bankCode));
    h = hashCombine(h, hashOf(row.paymentMethod));
    h = hashCombine(h, hashOf(row.trackingNumber));
    h = hashCombine(h, hashOf(row.paidAt));
    h = hashCombine(h, hashOf(row.note));
    h = hashCombine(h, hashOf(row.recordedByRole));
    h = hashCombine(h, hashOf(row.serverPaymentId));
    h = hashCombine(h, hashOf(row.bankSmsReceiptId));
    h = hashCombine(h, hashOf(row.attachmentFileIdsJson));
    h = hashCombine(h, hashOf(row.createdAt));
    return h;
}

// The two dates sit apart, at entries 7 and 13, and go through the shared converter; the other
// twelve slots use toSql(). Keep that split when adding a column, so that a date is stored in the
// same form as by the row's toColumns().
ColumnValues LocalInstallmentPaymentsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(14);
    if (id.present()) v[0] = toSql(id.value());
    if (transactionId.present()) v[1] = toSql(transactionId.value());
    if (installmentNumber.present()) v[2] = toSql(installmentNumber.value());
    if (amount.present()) v[3] = toSql(amount.value());
    if (bankCode.present()) v[4] = toSql(bankCode.value());
    if (paymentMethod.present()) v[5] = toSql(paymentMethod.value());
    if (trackingNumber.present()) v[6] = toSql(trackingNumber.value());
    if (paidAt.present()) v[7] = dates(paidAt.value());
    if (note.present()) v[8] = toSql(note.value());
    if (recordedByRole.present()) v[9] = toSql(recordedByRole.value());
    if (serverPaymentId.present()) v[10] = toSql(serverPaymentId.value());
    // An absent slot leaves the link to a receipt as it is. A present slot that holds nothing is
    // written and takes the link away.
    if (bankSmsReceiptId.present()) v[11] = toSql(bankSmsReceiptId.value());
    if (attachmentFileIdsJson.present()) v[12] = toSql(attachmentFileIdsJson.value());
    if (createdAt.present()) v[13] = dates(createdAt.value());
    return v;
}

// The type name at the front is what tells this text from that of a LocalInstallmentPayment,
// because the labels after it are the same.
QString LocalInstallmentPaymentsCompanion::toString() const {
    return QStringLiteral("LocalInstallmentPaymentsCompanion(") + QStringLiteral("id: ") + slotText(id) +
           QStringLiteral(", ") + QStringLiteral("transactionId: ") + slotText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + slotText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("amount: ") + slotText(amount) + QStringLiteral(", ") + QStringLiteral("bankCode: ") +
           slotText(bankCode) + QStringLiteral(", ") + QStringLiteral("paymentMethod: ") + slotText(paymentMethod) +
           QStringLiteral(", ") + QStringLiteral("trackingNumber: ") + slotText(trackingNumber) + QStringLiteral(", ") +
           QStringLiteral("paidAt: ") + slotText(paidAt) + QStringLiteral(", ") + QStringLiteral("note: ") +
           slotText(note) + QStringLiteral(", ") + QStringLiteral("recordedByRole: ") + slotText(recordedByRole) +
           QStringLiteral(", ") + QStringLiteral("serverPaymentId: ") + slotText(serverPaymentId) +
           QStringLiteral(", ") + QStringLiteral("bankSmsReceiptId: ") + slotText(bankSmsReceiptId) +
           QStringLiteral(", ") + QStringLiteral("attachmentFileIdsJson: ") + slotText(attachmentFileIdsJson) +
           QStringLiteral(", ") + QStringLiteral("createdAt: ") + slotText(createdAt) + QStringLiteral(")");
}

// Five columns are required, and the other nine come as slots. The first five slots are all
// strings, in the order bankCode, paymentMethod, trackingNumber, note, recordedByRole; a value
// passed one place too early compiles and lands in the wrong column. Among the required arguments
// the same goes for paidAt and createdAt.
LocalInstallmentPaymentsCompanion LocalInstallmentPaymentsCompanion::insert(
    qint64 transactionId, qint64 installmentNumber, double amount, QDateTime paidAt, QDateTime createdAt,
    Value<QString> bankCode, Value<QString> paymentMethod, Value<QString> trackingNumber, Value<QString> note,
    Value<QString> recordedByRole, Value<std::optional<qint64>> serverPaymentId,
    Value<std::optional<qint64>> bankSmsReceiptId, Value<QString> attachmentFileIdsJson, Value<qint64> id) {
    LocalInstallmentPaymentsCompanion c;
    c.id = std::move(id);
    c.transactionId = std::move(transactionId);
    c.installmentNumber = std::move(installmentNumber);
    c.amount = std::move(amount);
    c.bankCode = std::move(bankCode);
    c.paymentMethod = std::move(paymentMethod);
    c.trackingNumber = std::move(trackingNumber);
    c.paidAt = std::move(paidAt);
    c.note = std::move(note);
    c.recordedByRole = std::move(recordedByRole);
    c.serverPaymentId = std::move(serverPaymentId);
    c.bankSmsReceiptId = std::move(bankSmsReceiptId);
    c.attachmentFileIdsJson = std::move(attachmentFileIdsJson);
    c.createdAt = std::move(createdAt);
    return c;
}

namespace {
// transaction_id and installment_number are nullable and have no foreign key here, so a receipt
// can be stored before it is matched to a transaction. tracking_number has no default, unlike the
// column of that name in local_installment_payments, so an insert must supply it. It is not
// declared unique either: two receipts may carry the same number as far as this list goes.
const ColumnDefinition kLocalBankSmsReceiptsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"transaction_id", "transactionId", ColumnKind::Integer, true, nullptr, nullptr, false},
    {"installment_number", "installmentNumber", ColumnKind::Integer, true, nullptr, nullptr, false},
    {"tracking_number", "trackingNumber", ColumnKind::Text, false, nullptr, nullptr, false},
    {"sender_address", "senderAddress", ColumnKind::Text, false, "''", nullptr, false},
    {"sms_body", "smsBody", ColumnKind::Text, false, nullptr, nullptr, false},
    {"sms_date", "smsDate", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

// The DbTable value and the SQL name have to denote the same table, because watchers are told of
// changes by table value while statements go by name. A mismatch would compile and wake the wrong
// watchers.
LocalBankSmsReceiptsTable::LocalBankSmsReceiptsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::LocalBankSmsReceipts, "local_bank_sms_receipts", "LocalBankSmsReceipt",
            kLocalBankSmsReceiptsColumns, 0, alias),
      id(col(0)), transactionId(col(1)), installmentNumber(col(2)), trackingNumber(col(3)), senderAddress(col(4)),
      smsBody(col(5)), smsDate(col(6)), createdAt(col(7)) {}

// The two optional numbers are tested separately, so a receipt may carry a transaction id without
// an installment number. Nothing here ties one to the other; a caller that needs both has to see
// to it.
ColumnValues LocalBankSmsReceipt::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(8);
    v[0] = toSql(id);
    if (transactionId) v[1] = toSql(*transactionId);
    if (installmentNumber) v[2] = toSql(*installmentNumber);
    v[3] = toSql(trackingNumber);
    v[4] = toSql(senderAddress);
    v[5] = toSql(smsBody);
    v[6] = dates(smsDate);
    v[7] = dates(createdAt);
    return v;
}

namespace {
JsonMembers jsonMembersOf(const LocalBankSmsReceipt &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("transactionId"), jsonValue(row.transactionId)},
        {QStringLiteral("installmentNumber"), jsonValue(row.installmentNumber)},
        {QStringLiteral("trackingNumber"), jsonValue(row.trackingNumber)},
        {QStringLiteral("senderAddress"), jsonValue(row.senderAddress)},
        {QStringLiteral("smsBody"), jsonValue(row.smsBody)},
        {QStringLiteral("smsDate"), jsonValue(row.smsDate)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
    };
}
} // namespace

QJsonObject LocalBankSmsReceipt::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray LocalBankSmsReceipt::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// The message body is part of the line, so the text can span several lines if the message did.
QString LocalBankSmsReceipt::toString() const {
    return QStringLiteral("LocalBankSmsReceipt(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("transactionId: ") + plainText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + plainText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("trackingNumber: ") + plainText(trackingNumber) + QStringLiteral(", ") +
           QStringLiteral("senderAddress: ") + plainText(senderAddress) + QStringLiteral(", ") +
           QStringLiteral("smsBody: ") + plainText(smsBody) + QStringLiteral(", ") + QStringLiteral("smsDate: ") +
           plainText(smsDate) + QStringLiteral(", ") + QStringLiteral("createdAt: ") + plainText(createdAt) +
           QStringLiteral(")");
}

// The message text is reached only when the five fields before it agree, so rows with different
// ids never have their bodies compared.
bool LocalBankSmsReceipt::operator==(const LocalBankSmsReceipt &o) const {
    return sameValue(id, o.id) && sameValue(transactionId, o.transactionId) &&
           sameValue(installmentNumber, o.installmentNumber) && sameValue(trackingNumber, o.trackingNumber) &&
           sameValue(senderAddress, o.senderAddress) && sameValue(smsBody, o.smsBody) &&
           sameValue(smsDate, o.smsDate) && sameValue(createdAt, o.createdAt);
}

// optInteger() keeps a NULL apart from the number 0, so a receipt without a transaction is not
// mistaken for one that belongs to transaction 0. Positions 3, 4 and 5 are three strings in a row,
// tracking number, sender and body, whose order the compiler cannot check.
LocalBankSmsReceipt LocalBankSmsReceipt::read(const RowReader &r) {
    return LocalBankSmsReceipt{
        r.integer(0), r.optInteger(1), r.optInteger(2), r.text(3), r.text(4), r.text(5), r.dateTime(6), r.dateTime(7),
    };
}

// transactionId is hashed along with the rest, so a receipt counts as a different key once it has
// been matched to a transaction.
size_t qHash(const LocalBankSmsReceipt &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.transactionId));
    h = hashCombine(h, hashOf(row.installmentNumber));
    h = hashCombine(h, hashOf(row.trackingNumber));
    h = hashCombine(h, hashOf(row.senderAddress));
    h = hashCombine(h, hashOf(row.smsBody));
    h = hashCombine(h, hashOf(row.smsDate));
    h = hashCombine(h, hashOf(row.createdAt));
    return h;
}

// To link a stored receipt to an installment, transactionId and installmentNumber are enough:
// entries 1 and 2 are set, while the message text and its dates stay unassigned.
ColumnValues LocalBankSmsReceiptsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(8);
    if (id.present()) v[0] = toSql(id.value());
    if (transactionId.present()) v[1] = toSql(transactionId.value());
    if (installmentNumber.present()) v[2] = toSql(installmentNumber.value());
    if (trackingNumber.present()) v[3] = toSql(trackingNumber.value());
    if (senderAddress.present()) v[4] = toSql(senderAddress.value());
    if (smsBody.present()) v[5] = toSql(smsBody.value());
    if (smsDate.present()) v[6] = dates(smsDate.value());
    if (createdAt.present()) v[7] = dates(createdAt.value());
    return v;
}

QString LocalBankSmsReceiptsCompanion::toString() const {
    return QStringLiteral("LocalBankSmsReceiptsCompanion(") + QStringLiteral("id: ") + slotText(id) +
           QStringLiteral(", ") + QStringLiteral("transactionId: ") + slotText(transactionId) + QStringLiteral(", ") +
           QStringLiteral("installmentNumber: ") + slotText(installmentNumber) + QStringLiteral(", ") +
           QStringLiteral("trackingNumber: ") + slotText(trackingNumber) + QStringLiteral(", ") +
           QStringLiteral("senderAddress: ") + slotText(senderAddress) + QStringLiteral(", ") +
           QStringLiteral("smsBody: ") + slotText(smsBody) + QStringLiteral(", ") + QStringLiteral("smsDate: ") +
           slotText(smsDate) + QStringLiteral(", ") + QStringLiteral("createdAt: ") + slotText(createdAt) +
           QStringLiteral(")");
}

// trackingNumber leads the parameters although it is column 3, because the required columns come
// first. Two pairs can be exchanged unnoticed: smsDate with createdAt, and the slots transactionId
// and installmentNumber, which share one type.
LocalBankSmsReceiptsCompanion LocalBankSmsReceiptsCompanion::insert(QString trackingNumber, QString smsBody,
                                                                    QDateTime smsDate, QDateTime createdAt,
                                                                    Value<std::optional<qint64>> transactionId,
                                                                    Value<std::optional<qint64>> installmentNumber,
                                                                    Value<QString> senderAddress, Value<qint64> id) {
    LocalBankSmsReceiptsCompanion c;
    c.id = std::move(id);
    // A slot is moved over whole, so an absent argument stays absent in the companion, and one
    // that is present but empty stays an explicit empty value.
    c.transactionId = std::move(transactionId);
    c.installmentNumber = std::move(installmentNumber);
    c.trackingNumber = std::move(trackingNumber);
    c.senderAddress = std::move(senderAddress);
    c.smsBody = std::move(smsBody);
    c.smsDate = std::move(smsDate);
    c.createdAt = std::move(createdAt);
    return c;
}

namespace {
// The four figures start at zero, written as 0 for the integer quantities and 0.0 for the real
// amounts, so a new product needs only its two names and two dates. normalized_name is an ordinary
// column that this definition neither derives from name nor declares unique; whoever changes name
// has to write the matching normalized_name as well.
const ColumnDefinition kLocalProductsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"name", "name", ColumnKind::Text, false, nullptr, nullptr, false},
    {"normalized_name", "normalizedName", ColumnKind::Text, false, nullptr, nullptr, false},
    {"stock_qty", "stockQty", ColumnKind::Integer, false, "0", nullptr, false},
    {"unit_price_toman", "unitPriceToman", ColumnKind::Real, false, "0.0", nullptr, false},
    {"total_sold_qty", "totalSoldQty", ColumnKind::Integer, false, "0", nullptr, false},
    {"total_revenue_toman", "totalRevenueToman", ColumnKind::Real, false, "0.0", nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"updated_at", "updatedAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

// Positions 3 to 6 alternate between quantities and amounts: stockQty, unitPriceToman,
// totalSoldQty, totalRevenueToman. An index that is off by one turns a count into a price.
LocalProductsTable::LocalProductsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::LocalProducts, "local_products", "LocalProduct", kLocalProductsColumns, 0, alias), id(col(0)),
      name(col(1)), normalizedName(col(2)), stockQty(col(3)), unitPriceToman(col(4)), totalSoldQty(col(5)),
      totalRevenueToman(col(6)), createdAt(col(7)), updatedAt(col(8)) {}

// No column is nullable, so all nine entries are set without a test, zeros included. Writing back
// a row that was read earlier therefore also writes its old stock and totals; a companion that
// names only the changed columns avoids undoing an update made in between.
ColumnValues LocalProduct::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(9);
    v[0] = toSql(id);
    v[1] = toSql(name);
    v[2] = toSql(normalizedName);
    v[3] = toSql(stockQty);
    v[4] = toSql(unitPriceToman);
    v[5] = toSql(totalSoldQty);
    v[6] = toSql(totalRevenueToman);
    v[7] = dates(createdAt);
    v[8] = dates(updatedAt);
    return v;
}

namespace {
JsonMembers jsonMembersOf(const LocalProduct &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("name"), jsonValue(row.name)},
        {QStringLiteral("normalizedName"), jsonValue(row.normalizedName)},
        {QStringLiteral("stockQty"), jsonValue(row.stockQty)},
        {QStringLiteral("unitPriceToman"), jsonValue(row.unitPriceToman)},
        {QStringLiteral("totalSoldQty"), jsonValue(row.totalSoldQty)},
        {QStringLiteral("totalRevenueToman"), jsonValue(row.totalRevenueToman)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
        {QStringLiteral("updatedAt"), jsonValue(row.updatedAt)},
    };
}
} // namespace

QJsonObject LocalProduct::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray LocalProduct::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// The same text serves any product; no currency or unit is added beyond what the labels say.
QString LocalProduct::toString() const {
    return QStringLiteral("LocalProduct(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("name: ") + plainText(name) + QStringLiteral(", ") + QStringLiteral("normalizedName: ") +
           plainText(normalizedName) + QStringLiteral(", ") + QStringLiteral("stockQty: ") + plainText(stockQty) +
           QStringLiteral(", ") + QStringLiteral("unitPriceToman: ") + plainText(unitPriceToman) +
           QStringLiteral(", ") + QStringLiteral("totalSoldQty: ") + plainText(totalSoldQty) + QStringLiteral(", ") +
           QStringLiteral("totalRevenueToman: ") + plainText(totalRevenueToman) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + plainText(createdAt) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           plainText(updatedAt) + QStringLiteral(")");
}

// The running figures take part: a product whose totalSoldQty went from 3 to 4 is unequal to its
// earlier copy, although id and name agree. Prices go to sameValue() as they are, with no
// tolerance for rounding added here.
bool LocalProduct::operator==(const LocalProduct &o) const {
    return sameValue(id, o.id) && sameValue(name, o.name) && sameValue(normalizedName, o.normalizedName) &&
           sameValue(stockQty, o.stockQty) && sameValue(unitPriceToman, o.unitPriceToman) &&
           sameValue(totalSoldQty, o.totalSoldQty) && sameValue(totalRevenueToman, o.totalRevenueToman) &&
           sameValue(createdAt, o.createdAt) && sameValue(updatedAt, o.updatedAt);
}

// The accessors at 3 to 6 alternate between integer() and real(), as the kinds in
// kLocalProductsColumns do. A kind changed there has to be followed here and in the field's type.
LocalProduct LocalProduct::read(const RowReader &r) {
    return LocalProduct{
        r.integer(0), r.text(1), r.text(2),     r.integer(3),  r.real(4),
        r.integer(5), r.real(6), r.dateTime(7), r.dateTime(8),
    };
}

// Nothing is cached in the row, so each call walks through all nine fields again, both names
// included.
size_t qHash(const LocalProduct &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.name));
    h = hashCombine(h, hashOf(row.normalizedName));
    h = hashCombine(h, hashOf(row.stockQty));
    h = hashCombine(h, hashOf(row.unitPriceToman));
    h = hashCombine(h, hashOf(row.totalSoldQty));
    h = hashCombine(h, hashOf(row.totalRevenueToman));
    h = hashCombine(h, hashOf(row.createdAt));
    h = hashCombine(h, hashOf(row.updatedAt));
    return h;
}

// A sale, for instance, can be described with stockQty, totalSoldQty, totalRevenueToman and
// updatedAt, which are entries 3, 5, 6 and 8. The slots hold new values, not differences: to sell
// 2 of 10 pieces, stockQty has to be 8. The caller works that out from the current row, so reading
// and writing belong in one transaction.
ColumnValues LocalProductsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(9);
    if (id.present()) v[0] = toSql(id.value());
    if (name.present()) v[1] = toSql(name.value());
    if (normalizedName.present()) v[2] = toSql(normalizedName.value());
    if (stockQty.present()) v[3] = toSql(stockQty.value());
    if (unitPriceToman.present()) v[4] = toSql(unitPriceToman.value());
    if (totalSoldQty.present()) v[5] = toSql(totalSoldQty.value());
    if (totalRevenueToman.present()) v[6] = toSql(totalRevenueToman.value());
    if (createdAt.present()) v[7] = dates(createdAt.value());
    // No date is filled in here on its own. An update that should move updatedAt has to set the
    // slot.
    if (updatedAt.present()) v[8] = dates(updatedAt.value());
    return v;
}

QString LocalProductsCompanion::toString() const {
    return QStringLiteral("LocalProductsCompanion(") + QStringLiteral("id: ") + slotText(id) + QStringLiteral(", ") +
           QStringLiteral("name: ") + slotText(name) + QStringLiteral(", ") + QStringLiteral("normalizedName: ") +
           slotText(normalizedName) + QStringLiteral(", ") + QStringLiteral("stockQty: ") + slotText(stockQty) +
           QStringLiteral(", ") + QStringLiteral("unitPriceToman: ") + slotText(unitPriceToman) + QStringLiteral(", ") +
           QStringLiteral("totalSoldQty: ") + slotText(totalSoldQty) + QStringLiteral(", ") +
           QStringLiteral("totalRevenueToman: ") + slotText(totalRevenueToman) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + slotText(createdAt) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           slotText(updatedAt) + QStringLiteral(")");
}

// Stores normalizedName exactly as given; no normalising happens here. It follows name with the
// same type, so exchanged arguments compile, and the same is true of createdAt and updatedAt and
// of the two quantity slots.
LocalProductsCompanion LocalProductsCompanion::insert(QString name, QString normalizedName, QDateTime createdAt,
                                                      QDateTime updatedAt, Value<qint64> stockQty,
                                                      Value<double> unitPriceToman, Value<qint64> totalSoldQty,
                                                      Value<double> totalRevenueToman, Value<qint64> id) {
    LocalProductsCompanion c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.normalizedName = std::move(normalizedName);
    c.stockQty = std::move(stockQty);
    c.unitPriceToman = std::move(unitPriceToman);
    c.totalSoldQty = std::move(totalSoldQty);
    c.totalRevenueToman = std::move(totalRevenueToman);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
}

namespace {
// hash_id is UNIQUE, so a plain insert of a second contact with the same hash_id fails; user_hash
// is a separate, nullable column without that rule. Flags are stored as integers: they default to
// 0, and the CHECK refuses a 2 or any other number besides 0 and 1. The CHECK text repeats the
// column name, so renaming such a column means changing both strings.
const ColumnDefinition kContactsColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"hash_id", "hashId", ColumnKind::Text, false, nullptr, "UNIQUE", false},
    {"user_hash", "userHash", ColumnKind::Text, true, nullptr, nullptr, false},
    {"is_verified", "isVerified", ColumnKind::Boolean, false, "0", "CHECK (\"is_verified\" IN (0, 1))", false},
    {"display_name", "displayName", ColumnKind::Text, false, nullptr, nullptr, false},
    {"role", "role", ColumnKind::Text, false, nullptr, nullptr, false},
    {"share_enabled", "shareEnabled", ColumnKind::Boolean, false, "0", "CHECK (\"share_enabled\" IN (0, 1))", false},
    {"public_key", "publicKey", ColumnKind::Bytes, true, nullptr, nullptr, false},
    {"avatar_data", "avatarData", ColumnKind::Bytes, true, nullptr, nullptr, false},
    {"last_sync_at", "lastSyncAt", ColumnKind::DateTime, true, nullptr, nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

// The row type is passed as the plain text Contact, although the C++ type lives in namespace db.
// Positions run from 0 to 10, with the two byte columns at 7 and 8.
ContactsTable::ContactsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::Contacts, "contacts", "Contact", kContactsColumns, 0, alias), id(col(0)), hashId(col(1)),
      userHash(col(2)), isVerified(col(3)), displayName(col(4)), role(col(5)), shareEnabled(col(6)), publicKey(col(7)),
      avatarData(col(8)), lastSyncAt(col(9)), createdAt(col(10)) {}

// Four entries can stay unassigned: 2, 7, 8 and 9. The two flags are plain bools and not
// optionals, so false is written just like true, and the column defaults play no part when a whole
// row is stored.
ColumnValues db::Contact::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(11);
    v[0] = toSql(id);
    v[1] = toSql(hashId);
    if (userHash) v[2] = toSql(*userHash);
    v[3] = toSql(isVerified);
    v[4] = toSql(displayName);
    v[5] = toSql(role);
    v[6] = toSql(shareEnabled);
    // Tests whether the optional holds an array, not whether that array has any bytes: one that is
    // present but empty still goes through toSql().
    if (publicKey) v[7] = toSql(*publicKey);
    if (avatarData) v[8] = toSql(*avatarData);
    if (lastSyncAt) v[9] = dates(*lastSyncAt);
    v[10] = dates(createdAt);
    return v;
}

namespace {
// Sits outside namespace db, hence the qualified parameter type. JSON has no type for raw bytes,
// so how publicKey and avatarData look in the result is up to jsonValue(), which receives them as
// optional byte arrays.
JsonMembers jsonMembersOf(const db::Contact &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("hashId"), jsonValue(row.hashId)},
        {QStringLiteral("userHash"), jsonValue(row.userHash)},
        {QStringLiteral("isVerified"), jsonValue(row.isVerified)},
        {QStringLiteral("displayName"), jsonValue(row.displayName)},
        {QStringLiteral("role"), jsonValue(row.role)},
        {QStringLiteral("shareEnabled"), jsonValue(row.shareEnabled)},
        {QStringLiteral("publicKey"), jsonValue(row.publicKey)},
        {QStringLiteral("avatarData"), jsonValue(row.avatarData)},
        {QStringLiteral("lastSyncAt"), jsonValue(row.lastSyncAt)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
    };
}
} // namespace

QJsonObject db::Contact::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray db::Contact::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// The two byte fields are passed to plainText() like the rest, so this code sets no limit of its
// own on how much of an avatar ends up in the line.
QString db::Contact::toString() const {
    return QStringLiteral("Contact(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("hashId: ") + plainText(hashId) + QStringLiteral(", ") + QStringLiteral("userHash: ") +
           plainText(userHash) + QStringLiteral(", ") + QStringLiteral("isVerified: ") + plainText(isVerified) +
           QStringLiteral(", ") + QStringLiteral("displayName: ") + plainText(displayName) + QStringLiteral(", ") +
           QStringLiteral("role: ") + plainText(role) + QStringLiteral(", ") + QStringLiteral("shareEnabled: ") +
           plainText(shareEnabled) + QStringLiteral(", ") + QStringLiteral("publicKey: ") + plainText(publicKey) +
           QStringLiteral(", ") + QStringLiteral("avatarData: ") + plainText(avatarData) + QStringLiteral(", ") +
           QStringLiteral("lastSyncAt: ") + plainText(lastSyncAt) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + plainText(createdAt) + QStringLiteral(")");
}

// The byte arrays come late in the chain, so they are looked at only when the seven fields before
// them agree. lastSyncAt takes part as well: a contact that was merely synchronised again is no
// longer equal to its earlier copy.
bool db::Contact::operator==(const Contact &o) const {
    return sameValue(id, o.id) && sameValue(hashId, o.hashId) && sameValue(userHash, o.userHash) &&
           sameValue(isVerified, o.isVerified) && sameValue(displayName, o.displayName) && sameValue(role, o.role) &&
           sameValue(shareEnabled, o.shareEnabled) && sameValue(publicKey, o.publicKey) &&
           sameValue(avatarData, o.avatarData) && sameValue(lastSyncAt, o.lastSyncAt) &&
           sameValue(createdAt, o.createdAt);
}

// Outside the function body the type needs its db prefix; inside, plain Contact names the same
// class. boolean() at 3 and 6 reads the stored 0 or 1, and the four opt accessors at 2, 7, 8 and 9
// mirror the nullable entries of kContactsColumns.
db::Contact db::Contact::read(const RowReader &r) {
    return Contact{
        r.integer(0), r.text(1),     r.optText(2),  r.boolean(3),     r.text(4),      r.text(5),
        r.boolean(6), r.optBytes(7), r.optBytes(8), r.optDateTime(9), r.dateTime(10),
    };
}

namespace db {
// Has to be in namespace db, beside the type it hashes: QHash and QSet find qHash() through
// argument-dependent lookup, which searches the namespace of the key type. The other row types are
// global, so their overloads are global too.
size_t qHash(const Contact &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.hashId));
    h = hashCombine(h, hashOf(row.userHash));
    h = hashCombine(h, hashOf(row.isVerified));
    h = hashCombine(h, hashOf(row.displayName));
    h = hashCombine(h, hashOf(row.role));
    h = hashCombine(h, hashOf(row.shareEnabled));
    h = hashCombine(h, hashOf(row.publicKey));
    // The avatar is handed to hashOf() on each call, which makes a contact a heavier key than its
    // id or hashId.
    h = hashCombine(h, hashOf(row.avatarData));
    h = hashCombine(h, hashOf(row.lastSyncAt));
    h = hashCombine(h, hashOf(row.createdAt));
    return h;
}
} // namespace db

// Noting the time of a synchronisation needs only lastSyncAt, entry 9. Names, flags and both byte
// columns then stay unassigned, so the picture does not have to be loaded just to be written back.
ColumnValues ContactsCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(11);
    if (id.present()) v[0] = toSql(id.value());
    if (hashId.present()) v[1] = toSql(hashId.value());
    if (userHash.present()) v[2] = toSql(userHash.value());
    if (isVerified.present()) v[3] = toSql(isVerified.value());
    if (displayName.present()) v[4] = toSql(displayName.value());
    if (role.present()) v[5] = toSql(role.value());
    if (shareEnabled.present()) v[6] = toSql(shareEnabled.value());
    if (publicKey.present()) v[7] = toSql(publicKey.value());
    if (avatarData.present()) v[8] = toSql(avatarData.value());
    if (lastSyncAt.present()) v[9] = dates(lastSyncAt.value());
    if (createdAt.present()) v[10] = dates(createdAt.value());
    return v;
}

// Has the same labels as the text of a contact, but each value is a slot, so it can also show
// which columns a pending write leaves out.
QString ContactsCompanion::toString() const {
    return QStringLiteral("ContactsCompanion(") + QStringLiteral("id: ") + slotText(id) + QStringLiteral(", ") +
           QStringLiteral("hashId: ") + slotText(hashId) + QStringLiteral(", ") + QStringLiteral("userHash: ") +
           slotText(userHash) + QStringLiteral(", ") + QStringLiteral("isVerified: ") + slotText(isVerified) +
           QStringLiteral(", ") + QStringLiteral("displayName: ") + slotText(displayName) + QStringLiteral(", ") +
           QStringLiteral("role: ") + slotText(role) + QStringLiteral(", ") + QStringLiteral("shareEnabled: ") +
           slotText(shareEnabled) + QStringLiteral(", ") + QStringLiteral("publicKey: ") + slotText(publicKey) +
           QStringLiteral(", ") + QStringLiteral("avatarData: ") + slotText(avatarData) + QStringLiteral(", ") +
           QStringLiteral("lastSyncAt: ") + slotText(lastSyncAt) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + slotText(createdAt) + QStringLiteral(")");
}

// Builds the companion without checking anything: a hashId that already exists comes to light only
// when the insert runs. isVerified and shareEnabled are adjacent slots of one type, so passing
// true in the wrong place sets share_enabled instead of is_verified. publicKey and avatarData can
// be exchanged in the same way.
ContactsCompanion ContactsCompanion::insert(QString hashId, QString displayName, QString role, QDateTime createdAt,
                                            Value<std::optional<QString>> userHash, Value<bool> isVerified,
                                            Value<bool> shareEnabled, Value<std::optional<QByteArray>> publicKey,
                                            Value<std::optional<QByteArray>> avatarData,
                                            Value<std::optional<QDateTime>> lastSyncAt, Value<qint64> id) {
    ContactsCompanion c;
    c.id = std::move(id);
    c.hashId = std::move(hashId);
    c.userHash = std::move(userHash);
    c.isVerified = std::move(isVerified);
    c.displayName = std::move(displayName);
    c.role = std::move(role);
    c.shareEnabled = std::move(shareEnabled);
    c.publicKey = std::move(publicKey);
    c.avatarData = std::move(avatarData);
    c.lastSyncAt = std::move(lastSyncAt);
    c.createdAt = std::move(createdAt);
    return c;
}

namespace {
// An entry keeps the parts of a request, method, endpoint and payload, as text. retry_count starts
// at 0 and status at 'pending', but next_retry_at has neither a default nor room for NULL, so the
// writer must give a time even for the first attempt. status has no CHECK: a misspelt one is
// stored and then matches no query for the right one.
const ColumnDefinition kOfflineActionsQueueColumns[] = {
    {"id", "id", ColumnKind::Integer, false, nullptr, nullptr, true},
    {"action_type", "actionType", ColumnKind::Text, false, nullptr, nullptr, false},
    {"payload", "payload", ColumnKind::Text, false, nullptr, nullptr, false},
    {"endpoint", "endpoint", ColumnKind::Text, false, nullptr, nullptr, false},
    {"method", "method", ColumnKind::Text, false, nullptr, nullptr, false},
    {"retry_count", "retryCount", ColumnKind::Integer, false, "0", nullptr, false},
    {"created_at", "createdAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"next_retry_at", "nextRetryAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
    {"status", "status", ColumnKind::Text, false, "'pending'", nullptr, false},
};
} // namespace

// The dates are at 6 and 7 here, with status after them at 8, so positions cannot be copied from
// tables that end with their dates.
OfflineActionsQueueTable::OfflineActionsQueueTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::OfflineActionsQueue, "offline_actions_queue", "OfflineActionsQueueData",
            kOfflineActionsQueueColumns, 0, alias),
      id(col(0)), actionType(col(1)), payload(col(2)), endpoint(col(3)), method(col(4)), retryCount(col(5)),
      createdAt(col(6)), nextRetryAt(col(7)), status(col(8)) {}

// All nine entries are set, since no column is nullable. Storing a whole entry again thus puts
// back the retryCount and status it was read with.
ColumnValues OfflineActionsQueueData::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(9);
    v[0] = toSql(id);
    v[1] = toSql(actionType);
    v[2] = toSql(payload);
    v[3] = toSql(endpoint);
    v[4] = toSql(method);
    v[5] = toSql(retryCount);
    v[6] = dates(createdAt);
    v[7] = dates(nextRetryAt);
    v[8] = toSql(status);
    return v;
}

namespace {
// payload is one member among the others and is passed as its stored text, so a JSON payload
// appears as an escaped string and not as a nested object.
JsonMembers jsonMembersOf(const OfflineActionsQueueData &row) {
    return {
        {QStringLiteral("id"), jsonValue(row.id)},
        {QStringLiteral("actionType"), jsonValue(row.actionType)},
        {QStringLiteral("payload"), jsonValue(row.payload)},
        {QStringLiteral("endpoint"), jsonValue(row.endpoint)},
        {QStringLiteral("method"), jsonValue(row.method)},
        {QStringLiteral("retryCount"), jsonValue(row.retryCount)},
        {QStringLiteral("createdAt"), jsonValue(row.createdAt)},
        {QStringLiteral("nextRetryAt"), jsonValue(row.nextRetryAt)},
        {QStringLiteral("status"), jsonValue(row.status)},
    };
}
} // namespace

QJsonObject OfflineActionsQueueData::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray OfflineActionsQueueData::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

// Includes the payload, so the length of the line grows with the stored request.
QString OfflineActionsQueueData::toString() const {
    return QStringLiteral("OfflineActionsQueueData(") + QStringLiteral("id: ") + plainText(id) + QStringLiteral(", ") +
           QStringLiteral("actionType: ") + plainText(actionType) + QStringLiteral(", ") + QStringLiteral("payload: ") +
           plainText(payload) + QStringLiteral(", ") + QStringLiteral("endpoint: ") + plainText(endpoint) +
           QStringLiteral(", ") + QStringLiteral("method: ") + plainText(method) + QStringLiteral(", ") +
           QStringLiteral("retryCount: ") + plainText(retryCount) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + plainText(createdAt) + QStringLiteral(", ") +
           QStringLiteral("nextRetryAt: ") + plainText(nextRetryAt) + QStringLiteral(", ") +
           QStringLiteral("status: ") + plainText(status) + QStringLiteral(")");
}

// An entry read again after retryCount went from 0 to 1 is unequal to its first copy. To follow
// one action through its attempts, compare id.
bool OfflineActionsQueueData::operator==(const OfflineActionsQueueData &o) const {
    return sameValue(id, o.id) && sameValue(actionType, o.actionType) && sameValue(payload, o.payload) &&
           sameValue(endpoint, o.endpoint) && sameValue(method, o.method) && sameValue(retryCount, o.retryCount) &&
           sameValue(createdAt, o.createdAt) && sameValue(nextRetryAt, o.nextRetryAt) && sameValue(status, o.status);
}

// Four strings stand in a row at 1 to 4: actionType, payload, endpoint and method. If two of them
// were exchanged, the code would still compile, and a payload in the endpoint's place would show
// only once the entry is used.
OfflineActionsQueueData OfflineActionsQueueData::read(const RowReader &r) {
    return OfflineActionsQueueData{
        r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5), r.dateTime(6), r.dateTime(7), r.text(8),
    };
}

// The id is hashed too, so a set of entries does not filter out the same request queued twice
// under two ids. Finding such repeats takes a key made of the request fields alone.
size_t qHash(const OfflineActionsQueueData &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.id));
    h = hashCombine(h, hashOf(row.actionType));
    h = hashCombine(h, hashOf(row.payload));
    h = hashCombine(h, hashOf(row.endpoint));
    h = hashCombine(h, hashOf(row.method));
    h = hashCombine(h, hashOf(row.retryCount));
    h = hashCombine(h, hashOf(row.createdAt));
    h = hashCombine(h, hashOf(row.nextRetryAt));
    h = hashCombine(h, hashOf(row.status));
    return h;
}

// Recording a failed attempt takes retryCount and nextRetryAt, entries 5 and 7, with status at 8
// if it changes. The request in entries 1 to 4 stays unassigned and so cannot be altered by
// accident. retryCount is the new total, not a step to add.
ColumnValues OfflineActionsQueueCompanion::toColumns() const {
    RowDateTimes dates;
    ColumnValues v(9);
    if (id.present()) v[0] = toSql(id.value());
    if (actionType.present()) v[1] = toSql(actionType.value());
    if (payload.present()) v[2] = toSql(payload.value());
    if (endpoint.present()) v[3] = toSql(endpoint.value());
    if (method.present()) v[4] = toSql(method.value());
    if (retryCount.present()) v[5] = toSql(retryCount.value());
    if (createdAt.present()) v[6] = dates(createdAt.value());
    if (nextRetryAt.present()) v[7] = dates(nextRetryAt.value());
    if (status.present()) v[8] = toSql(status.value());
    return v;
}

QString OfflineActionsQueueCompanion::toString() const {
    return QStringLiteral("OfflineActionsQueueCompanion(") + QStringLiteral("id: ") + slotText(id) +
           QStringLiteral(", ") + QStringLiteral("actionType: ") + slotText(actionType) + QStringLiteral(", ") +
           QStringLiteral("payload: ") + slotText(payload) + QStringLiteral(", ") + QStringLiteral("endpoint: ") +
           slotText(endpoint) + QStringLiteral(", ") + QStringLiteral("method: ") + slotText(method) +
           QStringLiteral(", ") + QStringLiteral("retryCount: ") + slotText(retryCount) + QStringLiteral(", ") +
           QStringLiteral("createdAt: ") + slotText(createdAt) + QStringLiteral(", ") +
           QStringLiteral("nextRetryAt: ") + slotText(nextRetryAt) + QStringLiteral(", ") + QStringLiteral("status: ") +
           slotText(status) + QStringLiteral(")");
}

namespace {
// There is no integer id here, so the last flag is false in all three entries. No column is
// nullable or has a default, so an insert has to give key, value and date. Values are text
// whatever they stand for: numbers and switches have to be turned into text by the writer and
// parsed back by the reader.
const ColumnDefinition kUserSettingsColumns[] = {
    {"key", "key", ColumnKind::Text, false, nullptr, nullptr, false},
    {"value", "value", ColumnKind::Text, false, nullptr, nullptr, false},
    {"updated_at", "updatedAt", ColumnKind::DateTime, false, nullptr, nullptr, false},
};
} // namespace

UserSettingsTable::UserSettingsTable(AppDatabase *db, const QString &alias)
    : Table(db, DbTable::UserSettings, "user_settings", "UserSetting", kUserSettingsColumns, 0, alias), key(col(0)),
      value(col(1)), updatedAt(col(2)) {}

ColumnValues UserSetting::toColumns() const {
    ColumnValues v(3);
    v[0] = toSql(key);
    v[1] = toSql(value);
    // The companion uses the same toSql() call for this date. Changing one of the two alone could
    // leave dates of two forms in one column.
    v[2] = toSql(updatedAt);
    return v;
}

namespace {
// value is passed as stored text, so a setting whose text is true appears in quotes as a string
// and not as a JSON boolean.
JsonMembers jsonMembersOf(const UserSetting &row) {
    return {
        {QStringLiteral("key"), jsonValue(row.key)},
        {QStringLiteral("value"), jsonValue(row.value)},
        {QStringLiteral("updatedAt"), jsonValue(row.updatedAt)},
    };
}
} // namespace

QJsonObject UserSetting::toJson() const { return jsonObject(jsonMembersOf(*this)); }

QByteArray UserSetting::toJsonText() const { return orderedJsonText(jsonMembersOf(*this)); }

QString UserSetting::toString() const {
    return QStringLiteral("UserSetting(") + QStringLiteral("key: ") + plainText(key) + QStringLiteral(", ") +
           QStringLiteral("value: ") + plainText(value) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           plainText(updatedAt) + QStringLiteral(")");
}

// updatedAt takes part, so saving the same value again with a later date gives an unequal row.
// Code that only asks whether a setting changed should compare value.
bool UserSetting::operator==(const UserSetting &o) const {
    return sameValue(key, o.key) && sameValue(value, o.value) && sameValue(updatedAt, o.updatedAt);
}

// A result row of theme, dark and a date gives key theme and value dark. Both are strings, so only
// the positions keep them apart.
UserSetting UserSetting::read(const RowReader &r) {
    return UserSetting{
        r.text(0),
        r.text(1),
        r.dateTime(2),
    };
}

// Value and date are hashed with the key, so two versions of one setting are separate members of a
// QSet. Looking a setting up by name needs a map keyed by the name itself.
size_t qHash(const UserSetting &row, size_t seed) {
    size_t h = seed;
    h = hashCombine(h, hashOf(row.key));
    h = hashCombine(h, hashOf(row.value));
    h = hashCombine(h, hashOf(row.updatedAt));
    return h;
}

// For a change to an existing setting, value and updatedAt are enough when the statement selects
// the row by its key. An insert needs all three slots present, as there is no default to fall back
// on.
ColumnValues UserSettingsCompanion::toColumns() const {
    ColumnValues v(3);
    if (key.present()) v[0] = toSql(key.value());
    // The first value is the slot for the column of that name; the call after it takes out the
    // slot's content.
    if (value.present()) v[1] = toSql(value.value());
    if (updatedAt.present()) v[2] = toSql(updatedAt.value());
    return v;
}

QString UserSettingsCompanion::toString() const {
    return QStringLiteral("UserSettingsCompanion(") + QStringLiteral("key: ") + slotText(key) + QStringLiteral(", ") +
           QStringLiteral("value: ") + slotText(value) + QStringLiteral(", ") + QStringLiteral("updatedAt: ") +
           slotText(updatedAt) + QStringLiteral(", ") + QStringLiteral("rowid: ") + slotText(rowid) +
           QStringLiteral(")");
}

// Takes plain arguments only, because all three columns are required. key and value are strings
// side by side: insert(theme, dark, now) describes dark stored under theme, and the reverse order
// compiles as well.
UserSettingsCompanion UserSettingsCompanion::insert(QString key, QString value, QDateTime updatedAt) {
    UserSettingsCompanion c;
    c.key = std::move(key);
    c.value = std::move(value);
    c.updatedAt = std::move(updatedAt);
    return c;
}
