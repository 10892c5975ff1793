/*
 * Pins down how transaction kinds, line items, installment payments, due dates and attachment id
 * lists are read and written. JSON literals go through the catalogue's parsers, and the results
 * are compared field by field or as raw bytes. Slots ending in _data fill a table, and QtTest runs
 * the slot of the same name once for each of its rows. Much of the table is about odd input:
 * missing keys, wrong kinds, huge numbers and unknown names. The slots share no state, so they can
 * run in any order.
 */
#include "core/domain/transaction_catalogue.h"
#include "core/exceptions/app_exceptions.h"
#include "core/files/attachment_file_ids.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

namespace {

// Text that is malformed or holds no JSON object gives an empty object, so a typo in a literal
// shows up as default values further on, not as a parse error.
QJsonObject transactionCatalogueParseObject(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Fields not set here keep the record's defaults. The id may be given as {} to build a payment
// that has none, which the dedupe test depends on.
InstallmentPaymentRecord payment(std::optional<qint64> id, int number, const QDateTime &paidAt, const QString &tracking,
                                 const QString &note = {}) {
    InstallmentPaymentRecord r;
    r.id = id;
    r.installmentNumber = number;
    r.paidAt = paidAt;
    r.trackingNumber = tracking;
    r.note = note;
    return r;
}

// The result is unwrapped without a check, so pass only dates that exist in the Jalali calendar,
// such as day 30 of month 12 in a leap year only.
JalaliDate jalali(int y, int m, int d) { return JalaliDate::fromParts(y, m, d).value(); }

} // namespace

class TransactionCatalogueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Blanks around a name are dropped before matching. A name that matches nothing is not an
    // error: it reads as goods.
    void businessTypeFromWire_data() {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<TransactionBusinessType>("expected");
        QTest::newRow("service") << QStringLiteral("service") << TransactionBusinessType::service;
        QTest::newRow("loan_given trimmed") << QStringLiteral(" loan_given ") << TransactionBusinessType::loanGiven;
        QTest::newRow("loan_taken") << QStringLiteral("loan_taken") << TransactionBusinessType::loanTaken;
        QTest::newRow("salary") << QStringLiteral("salary") << TransactionBusinessType::salary;
        QTest::newRow("rent") << QStringLiteral("rent") << TransactionBusinessType::rent;
        QTest::newRow("other") << QStringLiteral("other") << TransactionBusinessType::other;
        // Matching respects case, so "Service" is not service and falls back to goods.
        QTest::newRow("case counts") << QStringLiteral("Service") << TransactionBusinessType::goods;
        QTest::newRow("empty") << QString() << TransactionBusinessType::goods;
    }
    void businessTypeFromWire() {
        QFETCH(QString, wire);
        QFETCH(TransactionBusinessType, expected);
        const TransactionBusinessType type = TransactionBusinessTypeX::fromWire(wire);
        QCOMPARE(type, expected);
        // The detail note belongs to every kind but goods, so the two rows that fall back to goods
        // check the false side of this rule.
        QCOMPARE(TransactionBusinessTypeX::usesDetailNote(type), type != TransactionBusinessType::goods);
        // Writing the type and reading it again must give the same type, which breaks if a wire
        // name is changed on one side only.
        QCOMPARE(TransactionBusinessTypeX::fromWire(toWire(type)), type);
    }

    void labels() {
        QCOMPARE(businessTypeLabel(TransactionBusinessType::loanTaken), QStringLiteral("وام / قرض گرفتن"));
        QCOMPARE(businessTypeLabel(TransactionBusinessType::rent), QStringLiteral("اجاره / رهن"));
        QCOMPARE(paymentMethodLabel(PaymentMethod::pos), QStringLiteral("کارتخوان"));
        QCOMPARE(toWire(PaymentMethod::cardToCard), QStringLiteral("card_to_card"));
    }

    void paymentMethodFromWire_data() {
        // QtTest needs the type streamed into a row to match its column exactly, which is why each
        // string is wrapped in an optional by hand.
        QTest::addColumn<std::optional<QString>>("wire");
        QTest::addColumn<PaymentMethod>("expected");
        QTest::newRow("paya") << std::optional<QString>(QStringLiteral("paya")) << PaymentMethod::paya;
        QTest::newRow("satna") << std::optional<QString>(QStringLiteral(" satna")) << PaymentMethod::satna;
        QTest::newRow("cheque") << std::optional<QString>(QStringLiteral("cheque")) << PaymentMethod::cheque;
        QTest::newRow("cash") << std::optional<QString>(QStringLiteral("cash")) << PaymentMethod::cash;
        // As with business types, case counts; here the fallback is cardToCard.
        QTest::newRow("CASH is exact-matched")
            << std::optional<QString>(QStringLiteral("CASH")) << PaymentMethod::cardToCard;
        QTest::newRow("pos") << std::optional<QString>(QStringLiteral("pos")) << PaymentMethod::pos;
        QTest::newRow("other") << std::optional<QString>(QStringLiteral("other")) << PaymentMethod::other;
        // An absent value is an empty optional, not an empty string, and gets the same fallback as
        // an unknown name.
        QTest::newRow("absent") << std::optional<QString>() << PaymentMethod::cardToCard;
    }
    void paymentMethodFromWire() {
        QFETCH(std::optional<QString>, wire);
        QFETCH(PaymentMethod, expected);
        QCOMPARE(PaymentMethodX::fromWire(wire), expected);
    }

    void lineItemWithOnlyATitle() {
        const TransactionLineItem item =
            TransactionLineItem::fromJson(transactionCatalogueParseObject("{\"title\":\"چای\"}"));
        QCOMPARE(item.title, QStringLiteral("چای"));
        // A missing quantity means one piece, not zero, while a missing price reads as 0.
        QCOMPARE(item.quantity, 1);
        QCOMPARE(item.unitPrice, 0.0);
        QVERIFY(!item.productId && !item.variation && !item.note);
        // The inner toJson() builds the ordered object and the outer one turns it into bytes.
        // Unset optional fields are left out altogether and are not written as null.
        QCOMPARE(item.toJson().toJson(), QByteArray("{\"title\":\"چای\",\"quantity\":1,\"unit_price_rials\":0}"));
    }

    void lineItemRoundTripKeepsKeyOrder() {
        TransactionLineItem item;
        item.productId = 42;
        item.title = QStringLiteral("فرش");
        item.variation = QStringLiteral("قرمز");
        item.quantity = 3;
        item.unitPrice = 1234.56;
        item.note = QStringLiteral("note \"x\"");
        // The bytes are compared because parsing them into a QJsonObject would sort the keys by
        // name and hide a change of order.
        const QByteArray json = item.toJson().toJson();
        QCOMPARE(json, QByteArray("{\"product_id\":42,\"title\":\"فرش\",\"variation\":\"قرمز\",\"quantity\":3,"
                                  "\"unit_price_rials\":12346,\"note\":\"note \\\"x\\\"\"}"));
        const TransactionLineItem back = TransactionLineItem::fromJson(transactionCatalogueParseObject(json));
        QCOMPARE(back.productId, item.productId);
        QCOMPARE(back.title, item.title);
        QCOMPARE(back.variation, item.variation);
        QCOMPARE(back.quantity, 3);
        // The price is held in toman and sent in whole rials, ten to the toman. 1234.56 becomes
        // 12345.6 rials, is rounded to 12346 and comes back as 1234.6, so the round trip does not
        // keep the second decimal.
        QCOMPARE(back.unitPrice, 1234.6);
        QCOMPARE(back.note, item.note);

        // This variation is set but empty, and it must be left out of the JSON just like the two
        // fields reset below.
        item.variation = QString(QLatin1String(""));
        item.note.reset();
        item.productId.reset();
        QCOMPARE(item.toJson().keys(), (QList<QString>{QStringLiteral("title"), QStringLiteral("quantity"),
                                                       QStringLiteral("unit_price_rials")}));
    }

    // The price is multiplied by ten and then rounded: 0.05 gives 0.5 and goes up to 1, -0.05
    // gives -0.5 and goes down to -1, and 0.04 gives 0.4 and becomes 0. NaN counts as 0, and
    // values beyond the range of qint64 stop at its nearest end instead of overflowing.
    void unitPriceRialsRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<double>("toman");
        QTest::addColumn<qint64>("rials");
        QTest::newRow("1234.56") << 1234.56 << qint64(12346);
        QTest::newRow("0.05") << 0.05 << qint64(1);
        QTest::newRow("-0.05") << -0.05 << qint64(-1);
        QTest::newRow("0.04") << 0.04 << qint64(0);
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::max();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << 1e300 << std::numeric_limits<qint64>::max();
        QTest::newRow("-1e300") << -1e300 << std::numeric_limits<qint64>::min();
    }
    void unitPriceRialsRoundsHalvesAwayFromZero() {
        QFETCH(double, toman);
        TransactionLineItem item;
        item.unitPrice = toman;
        // QTEST fetches the expected value from the "rials" column itself, so only the input needs
        // a QFETCH.
        QTEST(item.unitPriceRials(), "rials");
    }

    void lineItemReadsTruncatedNumbersAndRefusesWrongKinds() {
        const TransactionLineItem item = TransactionLineItem::fromJson(transactionCatalogueParseObject(
            "{\"product_id\":7.9,\"title\":\"x\",\"quantity\":2.7,\"unit_price_rials\":1e300}"));
        QCOMPARE(item.productId, std::optional<qint64>(7));
        QCOMPARE(item.quantity, 2);
        // 1e300 rials is first held to the largest qint64 and only then divided by ten into toman.
        QCOMPARE(item.unitPrice, double(std::numeric_limits<qint64>::max()) / 10.0);
        // The quantity is an int, so it stops at the int limits, not at those of qint64.
        const TransactionLineItem huge =
            TransactionLineItem::fromJson(transactionCatalogueParseObject("{\"quantity\":-1e300}"));
        QCOMPARE(huge.quantity, std::numeric_limits<int>::min());
        // A value of the wrong kind throws, even a number in quotes. Only a missing key gets the
        // default.
        QVERIFY_THROWS_EXCEPTION(
            TypeError, TransactionLineItem::fromJson(transactionCatalogueParseObject("{\"quantity\":\"2\"}")));
        QVERIFY_THROWS_EXCEPTION(TypeError,
                                 TransactionLineItem::fromJson(transactionCatalogueParseObject("{\"title\":5}")));
    }

    void paymentRecordFromJson() {
        // Must exist before the records are parsed, because a payment without a usable date takes
        // the current time from this clock.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0), Qt::LocalTime));
        const InstallmentPaymentRecord r = InstallmentPaymentRecord::fromJson(transactionCatalogueParseObject(
            "{\"id\":12,\"installment_number\":2,\"amount_rials\":123459,\"bank_code\":\"mellat\","
            "\"payment_method\":\"satna\","
            "\"tracking_number\":\"TR-1\",\"paid_at\":\"2024-03-05T10:00:00.123456Z\",\"note\":\"n\","
            "\"recorded_by_role\":\"buyer\","
            "\"attachment_file_ids\":[1,\"x\",2.9]}"));
        QCOMPARE(r.id, std::optional<qint64>(12));
        QCOMPARE(r.installmentNumber, 2);
        // 123459 rials divided by ten; the odd rial survives as a decimal.
        QCOMPARE(r.amount, 12345.9);
        QCOMPARE(r.bankCode, QStringLiteral("mellat"));
        QCOMPARE(r.paymentMethod, PaymentMethod::satna);
        QCOMPARE(r.trackingNumber, QStringLiteral("TR-1"));
        // QDateTime holds milliseconds, so .123456 is cut to 123.
        QCOMPARE(r.paidAt, QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 123), Qt::UTC));
        QCOMPARE(r.recordedByRole, QStringLiteral("buyer"));
        // The string entry is skipped and 2.9 is truncated to 2; one bad entry does not spoil the
        // list.
        QCOMPARE(r.attachmentFileIds, (QList<qint64>{1, 2}));

        // An empty object is accepted: it becomes a payment for installment 1, without an id,
        // dated now.
        const InstallmentPaymentRecord bare = InstallmentPaymentRecord::fromJson(QJsonObject());
        QVERIFY(!bare.id);
        QCOMPARE(bare.installmentNumber, 1);
        QCOMPARE(bare.amount, 0.0);
        QCOMPARE(bare.paymentMethod, PaymentMethod::cardToCard);
        QCOMPARE(bare.paidAt, clock.now());
        QVERIFY(bare.attachmentFileIds.isEmpty());
        const InstallmentPaymentRecord unparsable =
            InstallmentPaymentRecord::fromJson(transactionCatalogueParseObject("{\"paid_at\":\"yesterday\"}"));
        // A date that cannot be parsed is treated like a missing one and does not throw.
        QCOMPARE(unparsable.paidAt, clock.now());
    }

    // Payments for the same installment are ranked by id, then by paidAt, then by having a
    // tracking number. If all of these tie, the first one read is kept.
    void dedupeKeepsOnePaymentPerInstallment() {
        const QDateTime t0(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        // Larger id wins whatever the order.
        for (const bool reversed : {false, true}) {
            // The payment with id 9 is five days older than the one with id 7, so this also shows
            // that the id outranks the time.
            QList<InstallmentPaymentRecord> in = {payment(7, 2, t0.addDays(5), QString()),
                                                  payment(9, 2, t0, QString())};
            if (reversed) std::reverse(in.begin(), in.end());
            const auto out = dedupeInstallmentPayments(in);
            QCOMPARE(out.size(), 1);
            QCOMPARE(out.first().id, std::optional<qint64>(9));
        }
        // Equal ids: the later paidAt wins.
        auto out = dedupeInstallmentPayments({payment({}, 1, t0.addDays(1), QString()), payment(0, 1, t0, QString())});
        // One payment has no id and the other has id 0. They count as equal, which leaves the
        // decision to the time.
        QCOMPARE(out.first().paidAt, t0.addDays(1));
        // No ids, same time: the one with a tracking number.
        out = dedupeInstallmentPayments({payment({}, 1, t0, QString()), payment({}, 1, t0, QStringLiteral("T"))});
        QCOMPARE(out.first().trackingNumber, QStringLiteral("T"));
        // Nothing to prefer: the first read stays.
        out = dedupeInstallmentPayments({payment({}, 1, t0, QString(), QStringLiteral("first")),
                                         payment({}, 1, t0, QString(), QStringLiteral("second"))});
        QCOMPARE(out.first().note, QStringLiteral("first"));
        // Result sorted by installment number.
        out = dedupeInstallmentPayments(
            {payment(1, 3, t0, QString()), payment(2, 1, t0, QString()), payment(3, 2, t0, QString())});
        // Three different installments all survive. Their ids 1, 2 and 3 belong to installments 3,
        // 1 and 2, so sorting by id would give another order.
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.at(0).installmentNumber, 1);
        QCOMPARE(out.at(2).installmentNumber, 3);
    }

    // The day of the first date is kept where the month has it and is otherwise cut to the month's
    // last day. It is counted from the first date each time, not from the previous due date: after
    // 29 Esfand, offset 7 is back on the 31st.
    void installmentDueDates_data() {
        QTest::addColumn<JalaliDate>("first");
        QTest::addColumn<int>("offset");
        QTest::addColumn<JalaliDate>("expected");
        QTest::newRow("offset 0") << jalali(1402, 6, 31) << 0 << jalali(1402, 6, 31);
        QTest::newRow("31st into a 30-day month") << jalali(1402, 6, 31) << 1 << jalali(1402, 7, 30);
        QTest::newRow("Esfand of a common year") << jalali(1402, 6, 31) << 6 << jalali(1402, 12, 29);
        QTest::newRow("back to the 31st next year") << jalali(1402, 6, 31) << 7 << jalali(1403, 1, 31);
        QTest::newRow("Esfand of a leap year") << jalali(1403, 6, 31) << 6 << jalali(1403, 12, 30);
        QTest::newRow("30 Esfand to a common year") << jalali(1403, 12, 30) << 12 << jalali(1404, 12, 29);
        // 121 months are ten years and one month, so 1402/1 leads to 1412/2.
        QTest::newRow("many years ahead") << jalali(1402, 1, 15) << 121 << jalali(1412, 2, 15);
        // One month before the first month is month 12 of the year before, where 31 is cut to 29.
        QTest::newRow("negative offset steps back") << jalali(1402, 1, 31) << -1 << jalali(1401, 12, 29);
    }
    void installmentDueDates() {
        QFETCH(JalaliDate, first);
        QFETCH(int, offset);
        QFETCH(JalaliDate, expected);
        const JalaliDate due = installmentDueDate(first, offset);
        QCOMPARE(due.year(), expected.year());
        QCOMPARE(due.month(), expected.month());
        QCOMPARE(due.day(), expected.day());
    }

    void attachmentFileIds() {
        QCOMPARE(attachmentFileIdsFromJson(QJsonValue(QJsonObject())), QList<qint64>());
        // A JSON string is not unpacked here even if its text looks like a list; text is the job
        // of parseAttachmentFileIdsJson.
        QCOMPARE(attachmentFileIdsFromJson(QJsonValue(QStringLiteral("[1]"))), QList<qint64>());
        // Fractions are cut toward zero, so -3.5 becomes -3, and entries that are not numbers are
        // skipped.
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("[1,\"a\",2.9,null,-3.5]")), (QList<qint64>{1, 2, -3}));
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("{\"a\":1}")), QList<qint64>());
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("not json")), QList<qint64>());
        QCOMPARE(parseAttachmentFileIdsJson(QString()), QList<qint64>());
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("[1e300]")),
                 QList<qint64>{std::numeric_limits<qint64>::max()});
        // No ids are written as an empty JSON list, not as an empty string.
        QCOMPARE(encodeAttachmentFileIds({}), QStringLiteral("[]"));
        QCOMPARE(encodeAttachmentFileIds({4, 17}), QStringLiteral("[4,17]"));
    }
};

TESSARO_TEST(TransactionCatalogueTest)
#include "transaction_catalogue_test.moc"
