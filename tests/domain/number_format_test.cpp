/*
 * Checks the text shown for numbers, money and dates: Persian digits, grouping, the coin unit,
 * amounts in words, digit parsing, clamped conversions and Jalali dates. Larger groups of cases
 * are tables: a slot ending in _data fills rows, and Qt Test runs the slot of the same base name
 * once per row, which fetches its columns by name. The other slots compare literals directly.
 * Slots share just the two non-finite constants, so none relies on another having run. The checks
 * that turn an instant into a date need the process time zone to be Asia/Tehran.
 */
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "core/utils/safe_numeric.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Several slots carry the name of the free function they test. Inside the class the plain name
// finds the slot, so those calls need the leading :: to reach the function. Q_OBJECT sits in a
// .cpp file, which is why the moc output is included at the end.
class NumberFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fractions are cut, not rounded: 999.99 gives 999 and -1234.9 gives -1,234. A value that is
    // cut to zero loses its sign, so -0.9 prints like 0. Non-finite input prints zero too. 1e21
    // lies beyond the 64-bit range, so its row fails if the digits ever pass through qint64.
    void formatAmount_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << QStringLiteral("۰");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("۰");
        QTest::newRow("three digits") << 999.99 << QStringLiteral("۹۹۹");
        QTest::newRow("negative") << -1500.0 << QStringLiteral("-۱٬۵۰۰");
        QTest::newRow("millions") << 1234567.0 << QStringLiteral("۱٬۲۳۴٬۵۶۷");
        QTest::newRow("truncates toward zero") << -0.9 << QStringLiteral("۰");
        QTest::newRow("negative fraction") << -1234.9 << QStringLiteral("-۱٬۲۳۴");
        QTest::newRow("NaN") << kNaN << QStringLiteral("۰");
        QTest::newRow("+inf") << kInf << QStringLiteral("۰");
        QTest::newRow("-inf") << -kInf << QStringLiteral("۰");
        QTest::newRow("1e21 keeps every digit") << 1e21 << QStringLiteral("۱٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰");
    }
    void formatAmount() {
        // Type and name must match the addColumn call; a mismatch shows up when the test runs, not
        // when it compiles.
        QFETCH(double, value);
        QTEST(::formatAmount(value), "expected");
    }

    void formatAmountOfIntegers() {
        QCOMPARE(::formatAmount(1000), QStringLiteral("۱٬۰۰۰"));
        // The magnitude, 9223372036854775808, is one more than qint64 can hold, so negating the
        // value before printing would overflow.
        QCOMPARE(::formatAmount(std::numeric_limits<qint64>::min()), QStringLiteral("-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸"));
        QCOMPARE(::formatAmount(qint64(-12)), QStringLiteral("-۱۲"));
        // 1e300 is written in full, never converted to a 64-bit integer.
        const QString huge = ::formatAmount(1e300);
        // 1e300 has no exact double, so later digits need not be zero and just the leading groups
        // are pinned. Its 301 digits are one leading digit plus 100 groups of three, which gives
        // the 100 separators (U+066C) counted next.
        QVERIFY(huge.startsWith(QStringLiteral("۱٬۰۰۰")));
        QCOMPARE(huge.count(QChar(0x066C)), 100);
    }

    // A coin is 1000 toman, shown with at most two decimals and no trailing zeros: 12345678.9 /
    // 1000 = 12345.6789 becomes 12,345.68, and 2050 becomes 2.05. Four toman is 0.004 coins and
    // rounds to zero, and -4 must not leave a minus sign before that zero.
    void formatCoins_data() {
        QTest::addColumn<double>("toman");
        QTest::addColumn<QString>("expected");
        const QString unit = QStringLiteral(" تولان");
        QTest::newRow("1500") << 1500.0 << QStringLiteral("۱٫۵") + unit;
        QTest::newRow("2050") << 2050.0 << QStringLiteral("۲٫۰۵") + unit;
        QTest::newRow("1000000") << 1000000.0 << QStringLiteral("۱٬۰۰۰") + unit;
        QTest::newRow("4 rounds to zero") << 4.0 << QStringLiteral("۰") + unit;
        QTest::newRow("-4 is plain zero") << -4.0 << QStringLiteral("۰") + unit;
        QTest::newRow("negative") << -2500.0 << QStringLiteral("-۲٫۵") + unit;
        QTest::newRow("12345678.9") << 12345678.9 << QStringLiteral("۱۲٬۳۴۵٫۶۸") + unit;
        QTest::newRow("NaN") << kNaN << QStringLiteral("۰") + unit;
        QTest::newRow("inf") << kInf << QStringLiteral("۰") + unit;
    }
    void formatCoins() {
        QFETCH(double, toman);
        QTEST(formatCoinsFromToman(toman), "expected");
    }

    // Prices keep three decimals, so one toman (0.001 coin) is still visible. 499 stays 0.499,
    // where the two-decimal form above would round it to 0.5. Trailing zeros still go: 1500 gives
    // 1.5 and 2000 gives 2.
    void priceCoinsAreExactToTheToman_data() {
        QTest::addColumn<qint64>("toman");
        QTest::addColumn<QString>("expected");
        const QString unit = QStringLiteral(" تولان");
        QTest::newRow("25") << qint64(25) << QStringLiteral("۰٫۰۲۵") + unit;
        QTest::newRow("1500") << qint64(1500) << QStringLiteral("۱٫۵") + unit;
        QTest::newRow("2000") << qint64(2000) << QStringLiteral("۲") + unit;
        QTest::newRow("499") << qint64(499) << QStringLiteral("۰٫۴۹۹") + unit;
        QTest::newRow("1234567") << qint64(1234567) << QStringLiteral("۱٬۲۳۴٫۵۶۷") + unit;
        QTest::newRow("0") << qint64(0) << QStringLiteral("۰") + unit;
        QTest::newRow("-250") << qint64(-250) << QStringLiteral("-۰٫۲۵") + unit;
    }
    void priceCoinsAreExactToTheToman() {
        QFETCH(qint64, toman);
        QTEST(formatPriceCoinsFromToman(toman), "expected");
    }

    void coinsHelpers() {
        // Ten rials make a toman: 25000 rials are 2500 toman, or 2.5 coins.
        QCOMPARE(formatCoinsFromRials(25000), QStringLiteral("۲٫۵ تولان"));
        QCOMPARE(tomanToCoins(1500), 1.5);
        QCOMPARE(::formatCoins(2.5), QStringLiteral("۲٫۵"));
        QCOMPARE(::formatCoins(2.05), QStringLiteral("۲٫۰۵"));
        // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
        QCOMPARE(::formatCoins(0.125), QStringLiteral("۰٫۱۳")); // halves away from zero
        QCOMPARE(::formatCoins(-0.125), QStringLiteral("-۰٫۱۳"));
        QVERIFY(!::formatCoins(1e300).isEmpty());
        QVERIFY(!::formatCoins(-1e300).isEmpty());
        // Multiplying 1e307 by 100 to round at two decimals would pass the largest double, about
        // 1.8e308. At this size the result has to equal the plain amount text, sign included,
        // instead of turning into the zero used for infinity.
        QCOMPARE(::formatCoins(-1e307), ::formatAmount(-1e307));
        QVERIFY(::formatCoins(-1e307).startsWith(QLatin1Char(0x2D)));
    }

    // Groups are joined by the Persian "and". A bare thousand is said without "one" (1000, 1001),
    // while a million and a milliard keep it. Milliard is the largest unit, so its count may
    // itself need thousands: 1200000000000 is read as one thousand two hundred milliard.
    void amountToWords_data() {
        QTest::addColumn<qint64>("toman");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << QStringLiteral("صفر تومان");
        QTest::newRow("7") << qint64(7) << QStringLiteral("هفت تومان");
        QTest::newRow("10") << qint64(10) << QStringLiteral("ده تومان");
        QTest::newRow("19") << qint64(19) << QStringLiteral("نوزده تومان");
        QTest::newRow("20") << qint64(20) << QStringLiteral("بیست تومان");
        QTest::newRow("-20") << qint64(-20) << QStringLiteral("منفی بیست تومان");
        QTest::newRow("45") << qint64(45) << QStringLiteral("چهل و پنج تومان");
        QTest::newRow("110") << qint64(110) << QStringLiteral("صد و ده تومان");
        QTest::newRow("500") << qint64(500) << QStringLiteral("پانصد تومان");
        QTest::newRow("1000") << qint64(1000) << QStringLiteral("هزار تومان");
        QTest::newRow("1001") << qint64(1001) << QStringLiteral("هزار و یک تومان");
        QTest::newRow("21000") << qint64(21000) << QStringLiteral("بیست و یک هزار تومان");
        QTest::newRow("1000000") << qint64(1000000) << QStringLiteral("یک میلیون تومان");
        QTest::newRow("2500000") << qint64(2500000) << QStringLiteral("دو میلیون و پانصد هزار تومان");
        QTest::newRow("1000000000") << qint64(1000000000) << QStringLiteral("یک میلیارد تومان");
        QTest::newRow("3000000005") << qint64(3000000005) << QStringLiteral("سه میلیارد و پنج تومان");
        QTest::newRow("1200000000000") << qint64(1200000000000) << QStringLiteral("هزار و دویست میلیارد تومان");
    }
    void amountToWords() {
        QFETCH(qint64, toman);
        QTEST(::amountToWords(toman), "expected");
    }

    // The smallest qint64 has 9223372036 milliards, a count that itself starts with nine milliard,
    // hence the expected opening. The ending comes from the final 808. As with formatAmount, the
    // magnitude does not fit in a signed 64-bit integer.
    void amountToWordsOfTheSmallestInteger() {
        const QString words = ::amountToWords(std::numeric_limits<qint64>::min());
        QVERIFY(words.startsWith(QStringLiteral("منفی نه میلیارد")));
        QVERIFY(words.endsWith(QStringLiteral(" هشت تومان")));
    }

    void numerals() {
        QCOMPARE(toPersianNumeral(QStringLiteral("2024-05-01")), QStringLiteral("۲۰۲۴-۰۵-۰۱"));
        QCOMPARE(toAsciiNumeral(QStringLiteral("۱۲۳")), QStringLiteral("123"));
        // These are Arabic-Indic digits (U+0661 to U+0663), not the Persian ones above, and must
        // come back unchanged. The parsers tested below do accept them.
        QCOMPARE(toAsciiNumeral(QStringLiteral("١٢٣")), QStringLiteral("١٢٣"));
        QCOMPARE(formatPersianInt(0), QStringLiteral("۰"));
        QCOMPARE(formatPersianInt(-12), QStringLiteral("-۱۲"));
        // Unlike formatAmount, this form adds no group separators.
        QCOMPARE(formatPersianInt(1234567), QStringLiteral("۱۲۳۴۵۶۷"));
    }

    // Parsing collects digits and drops the rest, so "-5" reads as 5 and "12.5" as 125; callers
    // can't use it for signed or fractional input. Text without a digit gives an empty optional,
    // not zero.
    void parsePersianNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("asInt");
        QTest::addColumn<std::optional<double>>("asDouble");
        QTest::newRow("empty") << QString() << std::optional<qint64>() << std::optional<double>();
        QTest::newRow("letters") << QStringLiteral("abc") << std::optional<qint64>() << std::optional<double>();
        QTest::newRow("separated") << QStringLiteral("۱٬۲۰۰") << std::optional<qint64>(1200)
                                   << std::optional<double>(1200);
        QTest::newRow("sign dropped") << QStringLiteral("-5") << std::optional<qint64>(5) << std::optional<double>(5);
        QTest::newRow("point dropped") << QStringLiteral("12.5") << std::optional<qint64>(125)
                                       << std::optional<double>(125);
        QTest::newRow("arabic-indic") << QStringLiteral("٤٢") << std::optional<qint64>(42) << std::optional<double>(42);
        // Twenty nines exceed the qint64 maximum, so the integer result is empty, while the double
        // result rounds to 1e20.
        QTest::newRow("too long for 64 bits")
            << QStringLiteral("99999999999999999999") << std::optional<qint64>() << std::optional<double>(1e20);
    }
    void parsePersianNumbers() {
        QFETCH(QString, text);
        QTEST(parsePersianInt(text), "asInt");
        QTEST(parsePersianDouble(text), "asDouble");
    }

    // NaN becomes 0, values out of range clamp to the nearest limit, and the rest lose their
    // fraction. The limits are per target type: 3e9 fits in qint64 but clamps to 2147483647 as
    // int.
    void saturatingConversions_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("truncated");
        QTest::addColumn<int>("truncatedInt");
        QTest::newRow("NaN") << kNaN << qint64(0) << 0;
        QTest::newRow("+inf") << kInf << std::numeric_limits<qint64>::max() << std::numeric_limits<int>::max();
        QTest::newRow("-inf") << -kInf << std::numeric_limits<qint64>::min() << std::numeric_limits<int>::min();
        QTest::newRow("1e300") << 1e300 << std::numeric_limits<qint64>::max() << std::numeric_limits<int>::max();
        QTest::newRow("-1e300") << -1e300 << std::numeric_limits<qint64>::min() << std::numeric_limits<int>::min();
        // 2^63 is one above the qint64 maximum, and that maximum converted to double also becomes
        // 2^63. A plain "greater than max" test in double would let this value through to an
        // undefined cast.
        QTest::newRow("2^63") << 9223372036854775808.0 << std::numeric_limits<qint64>::max()
                              << std::numeric_limits<int>::max();
        QTest::newRow("-2.9") << -2.9 << qint64(-2) << -2;
        QTest::newRow("3e9") << 3e9 << qint64(3000000000) << std::numeric_limits<int>::max();
    }
    void saturatingConversions() {
        QFETCH(double, value);
        QTEST(truncateToInt64(value), "truncated");
        QTEST(truncateToInt(value), "truncatedInt");
        // The expectation is computed per row: above 255 gives 255, below 1 gives 0, and NaN
        // reaches 0 because both comparisons are false.
        QCOMPARE(saturatingTruncate<quint8>(value),
                 quint8(value > 255 ? 255 : (value >= 1 ? quint8(std::trunc(value)) : 0)));
    }

    void jalaliDateForms() {
        const JalaliDate date = JalaliDate::fromParts(1403, 5, 9).value();
        QCOMPARE(formatJalali(date), QStringLiteral("۱۴۰۳/۰۵/۰۹"));
        QCOMPARE(date.toDate(), QDate(2024, 7, 30));
        QCOMPARE(JalaliDate::fromDate(QDate(2024, 7, 30)), date);
        // Month and day are padded to two digits, but the year is not padded to four.
        QCOMPARE(formatJalali(JalaliDate::fromParts(999, 1, 1).value()), QStringLiteral("۹۹۹/۰۱/۰۱"));
        // Day 30 of month 12 exists in leap years alone, so 1402 refuses it and 1403 accepts it.
        QVERIFY(!JalaliDate::fromParts(1402, 12, 30));
        QVERIFY(JalaliDate::fromParts(1403, 12, 30));
        QVERIFY(!JalaliDate::fromParts(1403, 7, 31));
        QVERIFY(!JalaliDate::fromParts(1403, 13, 1));
        QVERIFY(JalaliDate::isLeapYear(1403));
        QVERIFY(!JalaliDate::isLeapYear(1402));
        QCOMPARE(JalaliDate::monthLength(1402, 12), 29);
        QCOMPARE(JalaliDate::monthLength(1402, 6), 31);
        QCOMPARE(JalaliDate::monthLength(1402, 7), 30);
        // The later date has the smaller month and day, so the year must be compared first.
        QVERIFY(JalaliDate::fromParts(1402, 12, 29).value() < JalaliDate::fromParts(1403, 1, 1).value());
        QCOMPARE(jalaliMonthNames().size(), 12);
        QCOMPARE(jalaliMonthNames().first(), QStringLiteral("فروردین"));
        QCOMPARE(jalaliMonthNames().last(), QStringLiteral("اسفند"));
        // A default date and one made from an invalid QDateTime both report invalid instead of
        // standing for some real day.
        QVERIFY(!JalaliDate().isValid());
        QVERIFY(!dateTimeToJalali(QDateTime()).isValid());
    }

    void jalaliOfAnInstantUsesLocalTime() {
        // The tests run in Asia/Tehran (UTC+03:30): 21:00 UTC is already the next local day.
        const QDateTime utc(QDate(2024, 7, 29), QTime(21, 0, 0), QTimeZone::utc());
        // 21:00 UTC plus 3:30 is 00:30 on 30 July, which is 1403/05/09; using the UTC day would
        // give 1403/05/08.
        QCOMPARE(formatJalali(dateTimeToJalali(utc)), QStringLiteral("۱۴۰۳/۰۵/۰۹"));
        QCOMPARE(formatJalaliDateTime(utc), QStringLiteral("۱۴۰۳/۰۵/۰۹ — ۰۰:۳۰:۰۰"));
        const QDateTime morning(QDate(2024, 7, 30), QTime(8, 5, 7), Qt::LocalTime);
        QCOMPARE(formatJalaliDateTime(morning), QStringLiteral("۱۴۰۳/۰۵/۰۹ — ۰۸:۰۵:۰۷"));
        // Converting back gives local midnight, since a Jalali date carries no time of day.
        QCOMPARE(JalaliDate::fromParts(1403, 5, 9)->toLocalDateTime(),
                 QDateTime(QDate(2024, 7, 30), QTime(0, 0), Qt::LocalTime));
    }
};

TESSARO_TEST(NumberFormatTest)
#include "number_format_test.moc"
