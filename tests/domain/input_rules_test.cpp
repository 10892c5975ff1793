/*
 * Checks how typed and pasted text is cleaned: Persian and Arabic-Indic digits become ASCII,
 * Iranian mobile numbers are brought to one spelling, formatters rewrite an edit together with its
 * caret, and length caps count code points. The same caps are then checked inside whole JSON
 * bodies, held both as QJsonObject and as OrderedJson, and the OrderedJson writer is tested last.
 * A slot ending in _data fills a table, and its namesake runs once for each row. The slots share
 * no mutable state, so one can run or move without the others.
 */
#include "core/utils/ordered_json.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "core/validation/text_input_formatters.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The one spelling that accepted mobile numbers come to: a plus, the country code 98 and ten
// digits that start with 9, with no blanks or trunk zero.
const QString kCanonical = QStringLiteral("+989121234567");

// The count is in units, not in QChars: an emoji outside the basic plane takes two QChars, so 64
// of them give a string of size 128. A count of zero or less gives an empty string.
QString repeated(const QString &unit, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

// Text that does not parse, or whose top level is not an object, gives an empty object here and no
// error. A slip in a JSON literal therefore shows up as missing keys in the comparisons that
// follow.
QJsonObject inputRulesParseObject(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// Several slots carry the name of the free function they test. Inside the class the slot hides
// that function, so the calls need a leading :: to reach it.
class InputRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalisesDigits() {
        // The first two digits are Persian and the last two Arabic-Indic. They are different code
        // points for the same values, and both sets must map to 1 and 2.
        QCOMPARE(normalisePersianDigits(QStringLiteral("۱۲١٢")), QStringLiteral("1212"));
        const QString plain = QStringLiteral("abc 12");
        const QString same = normalisePersianDigits(plain);
        // Equal addresses prove shared storage, which equal text would not. constData() is used
        // because it reads the pointer without detaching the string.
        QCOMPARE(same.constData(), plain.constData()); // the same string comes back
        // The Persian digits have to be converted before the filter runs, or they would be dropped
        // along with the plus, blanks, brackets and dash. What is left is 98, 912, 12 and 3 joined
        // together.
        QCOMPARE(asciiDigitsOnly(QStringLiteral("+۹۸ (912) 12-3")), QStringLiteral("98912123"));
    }

    // The rows ask only for something besides blanks. Letters pass, and so do three digits, so a
    // length or checksum rule added to the validator would break them.
    void validateNationalId_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits") << QStringLiteral("0012345678") << true;
        QTest::newRow("letters") << QStringLiteral("abc") << true;
        QTest::newRow("persian digits") << QStringLiteral("۰۰۱") << true;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void validateNationalId() {
        QFETCH(QString, text);
        // QTEST compares with the named column of the current row, so "valid" needs no QFETCH of
        // its own.
        QTEST(::validateNationalId(text), "valid");
    }

    void normalizeIranMobile_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("expected");
        // QTest checks the type of a streamed cell against its column, which holds
        // std::optional<QString>. Both outcomes are therefore typed constants; a bare std::nullopt
        // or QString would not match.
        const std::optional<QString> ok(kCanonical);
        const std::optional<QString> none;
        QTest::newRow("09 ascii") << QStringLiteral("09121234567") << ok;
        QTest::newRow("09 persian digits") << QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷") << ok;
        QTest::newRow("09 arabic-indic digits") << QStringLiteral("٠٩١٢١٢٣٤٥٦٧") << ok;
        QTest::newRow("9 and nine digits") << QStringLiteral("9121234567") << ok;
        QTest::newRow("989") << QStringLiteral("989121234567") << ok;
        QTest::newRow("+98 with blanks") << QStringLiteral("+98 912 123 4567") << ok;
        QTest::newRow("0098 and ten digits") << QStringLiteral("00989121234567") << ok;
        // The trunk zero belongs to the national spelling but is accepted after the country code
        // too: 98, then 0, then 9121234567 still gives the canonical number.
        QTest::newRow("+98 with trunk zero") << QStringLiteral("+98 09121234567") << ok;
        QTest::newRow("dashes") << QStringLiteral("0912-123-4567") << ok;
        QTest::newRow("one digit short") << QStringLiteral("0912123456") << none;
        // Eleven digits with a leading zero, just like a mobile number, but the digit after the
        // zero is 2. Length alone must not decide.
        QTest::newRow("tehran landline") << QStringLiteral("02112345678") << none;
        // After 0098 only nine digits remain, 912123456, where ten are needed.
        QTest::newRow("00989 and eight digits") << QStringLiteral("0098912123456") << none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("not a mobile prefix") << QStringLiteral("8121234567") << none;
        // A surplus digit makes the number invalid. It is not cut to fit, since that could turn a
        // typing slip into another person's number.
        QTest::newRow("one digit long") << QStringLiteral("091212345678") << none;
    }
    void normalizeIranMobile() {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(::normalizeIranMobile(typed), expected);
        // The yes/no check must agree with the normaliser on every row, so a spelling accepted by
        // one and refused by the other fails here.
        QCOMPARE(isValidIranMobile(typed), expected.has_value());
    }

    // The prefix goes only when the whole text is a mobile number. Unfinished input such as 0912
    // keeps its zero, and a landline comes back untouched even though it has eleven digits.
    void localDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("09 and nine digits") << QStringLiteral("09121234567") << QStringLiteral("9121234567");
        QTest::newRow("+98") << QStringLiteral("+989121234567") << QStringLiteral("9121234567");
        QTest::newRow("four digits 0912") << QStringLiteral("0912") << QStringLiteral("0912");
        QTest::newRow("912") << QStringLiteral("912") << QStringLiteral("912");
        QTest::newRow("landline of eleven digits") << QStringLiteral("02112345678") << QStringLiteral("02112345678");
    }
    void localDigits() {
        QFETCH(QString, typed);
        QTEST(localDigitsFromIranMobile(typed), "expected");
    }

    // Carets are offsets into the text before and after formatting. When characters are dropped
    // the caret goes to the end of the result: the paste of 16 characters below leaves ten digits
    // and a caret at 10.
    void mobileLocalFormatter_data() {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<int>("newCaret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("Persian digits typed")
            << QStringLiteral("912") << QStringLiteral("912۳") << 4 << QStringLiteral("9123") << 4;
        QTest::newRow("international paste")
            << QString() << QStringLiteral("+98 912 345 6789") << 16 << QStringLiteral("9123456789") << 10;
        QTest::newRow("national paste") << QString() << QStringLiteral("09123456789") << 11
                                        << QStringLiteral("9123456789") << 10;
        // The old text already has ten digits, so the extra one is refused. Keeping the last ten
        // of the new text would give 1234567890 and lose the leading 9.
        QTest::newRow("eleventh digit typed") << QStringLiteral("9123456789") << QStringLiteral("91234567890") << 11
                                              << QStringLiteral("9123456789") << 10;
        // With an empty field before it, a long paste is cut from the front: of twelve digits the
        // first two, 1 and 2, go.
        QTest::newRow("longer paste keeps last ten")
            << QString() << QStringLiteral("123456789012") << 12 << QStringLiteral("3456789012") << 10;
        // Text that needs no change keeps its caret at 3, so an edit in the middle of a number
        // does not throw the user to the end.
        QTest::newRow("ten digits keep the caret")
            << QStringLiteral("912345678") << QStringLiteral("9123456789") << 3 << QStringLiteral("9123456789") << 3;
        QTest::newRow("letters dropped") << QStringLiteral("91") << QStringLiteral("91a") << 3 << QStringLiteral("91")
                                         << 2;
    }
    void mobileLocalFormatter() {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(int, newCaret);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        const TextEditingValue oldValue = TextEditingValue::collapsedAtEnd(oldText);
        const TextEditingValue result =
            IranMobileLocalFormatter().formatEditUpdate(oldValue, TextEditingValue{newText, newCaret, newCaret});
        QCOMPARE(result.text, expected);
        // Base and extent are both checked, because a selection is collapsed only when the two are
        // equal.
        QCOMPARE(result.selectionBase, expectedCaret);
        QCOMPARE(result.selectionExtent, expectedCaret);
    }

    void digitFormatterWithMaxLength() {
        const PersianDigitInputFormatter formatter(6);
        // The braces hold the text, then the selection's base and extent. Returning this whole old
        // value on refusal restores the caret as well as the text.
        const TextEditingValue full{QStringLiteral("123456"), 6, 6};
        // A seventh typed digit is refused.
        QCOMPARE(formatter.formatEditUpdate(full, TextEditingValue{QStringLiteral("1234567"), 7, 7}), full);
        // A pasted ten-digit code is cut to its first six.
        QCOMPARE(formatter.formatEditUpdate(TextEditingValue{}, TextEditingValue{QStringLiteral("9876543210"), 10, 10}),
                 TextEditingValue::collapsedAtEnd(QStringLiteral("987654")));
        // A typed Persian digit becomes ASCII.
        QCOMPARE(formatter.formatEditUpdate(TextEditingValue{QStringLiteral("12"), 2, 2},
                                            TextEditingValue{QStringLiteral("12۳"), 3, 3}),
                 TextEditingValue::collapsedAtEnd(QStringLiteral("123")));
        // Plain ASCII digits pass unchanged, selection included.
        const TextEditingValue typed{QStringLiteral("123"), 1, 1};
        // The caret stays at 1, behind the digit just typed; a formatter that rebuilt the value at
        // its end would move it to 3.
        QCOMPARE(formatter.formatEditUpdate(TextEditingValue{QStringLiteral("13"), 1, 1}, typed), typed);
        // Without a cap, letters are dropped.
        QCOMPARE(PersianDigitInputFormatter().formatEditUpdate({}, TextEditingValue{QStringLiteral("a1b2"), 4, 4}),
                 TextEditingValue::collapsedAtEnd(QStringLiteral("12")));
    }

    void allowFormatter() {
        // The pattern is matched against the converted text: [0-9/] does not cover Persian digits,
        // yet they survive as ASCII. Only the dash is lost, so ten characters become nine.
        const PersianDigitAllowFormatter dates(QRegularExpression(QStringLiteral("[0-9/]")));
        QCOMPARE(dates.formatEditUpdate({}, TextEditingValue{QStringLiteral("۱۴۰۳/۰۵-۰۹"), 10, 10}),
                 TextEditingValue::collapsedAtEnd(QStringLiteral("1403/0509")));
        const TextEditingValue ok{QStringLiteral("1403/05"), 2, 2};
        QCOMPARE(dates.formatEditUpdate({}, ok), ok);
    }

    void runeLengthFormatter() {
        const RuneLengthFormatter formatter(64);
        const QString emoji = QStringLiteral("\U0001F600");
        // 64 emoji are 128 QChars, and they must pass a limit of 64 with the caret still at 128. A
        // cap on size() would keep only 32 of them.
        const TextEditingValue sixtyFour{repeated(emoji, 64), 128, 128};
        QCOMPARE(formatter.formatEditUpdate({}, sixtyFour), sixtyFour);
        // One emoji too many: the text drops from 130 QChars to 128, and the caret has to follow,
        // or it would point past the end.
        const TextEditingValue capped = formatter.formatEditUpdate({}, TextEditingValue{repeated(emoji, 65), 130, 130});
        QCOMPARE(capped.text, repeated(emoji, 64));
        QCOMPARE(capped.selectionBase, 128);
    }

    void textClamps() {
        const QString letter = QStringLiteral("ب");
        QCOMPARE(AppTextLimits::clampDesc(repeated(letter, 600)), repeated(letter, 512));
        QCOMPARE(AppTextLimits::clampDesc(repeated(letter, 512) + QStringLiteral("   ")), repeated(letter, 512));
        const QString emoji = QStringLiteral("\U0001F600");
        // The name cap is 128 code points, so 256 QChars remain here. Cutting by QChars would
        // leave only 64 emoji.
        const QString name = AppTextLimits::clampName(repeated(emoji, 130));
        QCOMPARE(name, repeated(emoji, 128));
        QCOMPARE(AppTextLimits::clampSms(repeated(QStringLiteral("a"), 70)).size(), 64);
        // This function only cuts. Outer blanks stay and count towards the limit, unlike in the
        // clamp functions, which also trim.
        QCOMPARE(AppTextLimits::trimRunes(QStringLiteral("  ab  "), 10), QStringLiteral("  ab  "));
        QCOMPARE(AppTextLimits::trimRunes(QStringLiteral("abc"), 0), QString());
        QCOMPARE(AppTextLimits::trimRunes(QStringLiteral("abc"), -3), QString());
        // A lone high surrogate counts as one code point.
        const QString lone = QString(QChar(0xD83D)) + QStringLiteral("ab");
        // If the surrogate were paired with whatever follows, it would swallow the a and all three
        // QChars would fit in a limit of 2.
        QCOMPARE(AppTextLimits::trimRunes(lone, 2), QString(QChar(0xD83D)) + QStringLiteral("a"));
        const QString blank = AppTextLimits::clampNameOptional(QStringLiteral("   "));
        // QString equality treats null and empty as the same, so isNull() is asked separately to
        // show that blank input gives an empty text and not a null one.
        QVERIFY(blank.isEmpty() && !blank.isNull());
        QCOMPARE(AppTextLimits::clampNameOptional(QStringLiteral(" x ")), QStringLiteral("x"));
        QCOMPARE(AppTextLimits::clampSmsOptional(QString()), QString(QLatin1String("")));
        QCOMPARE(AppTextLimits::clampDescOptional(QStringLiteral(" d ")), QStringLiteral("d"));
    }

    void sanitizeLedgerPush() {
        OrderedJson line = OrderedJson::object();
        // Trimming must come before cutting. The text is 142 long: trimmed first it leaves 140
        // letters, cut to 128, while cutting first would keep the two blanks and leave only 126
        // letters.
        line.insert(QStringLiteral("title"), QStringLiteral("  ") + repeated(QStringLiteral("t"), 140));
        line.insert(QStringLiteral("variation"), QStringLiteral("   "));
        line.insert(QStringLiteral("quantity"), 2);
        line.insert(QStringLiteral("note"), QStringLiteral(" n "));
        OrderedJson items = OrderedJson::array();
        items.append(line);
        // An item that is not an object has no fields to clean; it must pass through at its own
        // index.
        items.append(5);
        OrderedJson body = OrderedJson::object();
        body.insert(QStringLiteral("local_id"), 9);
        body.insert(QStringLiteral("line_items"), items);
        body.insert(QStringLiteral("description"), QStringLiteral(" desc "));
        const OrderedJson clean = AppTextLimits::sanitizeLedgerPush(body);
        QCOMPARE(clean.keys(), body.keys());
        QCOMPARE(clean.value(QStringLiteral("description")).toString(), QStringLiteral("desc"));
        const OrderedJson cleanLine = clean.value(QStringLiteral("line_items")).at(0);
        QCOMPARE(cleanLine.value(QStringLiteral("title")).toString(), repeated(QStringLiteral("t"), 128));
        QCOMPARE(cleanLine.value(QStringLiteral("variation")).toString(), QString());
        // A blank field stays in the line as an empty text, and isString() rules out that it
        // became null.
        QVERIFY(cleanLine.value(QStringLiteral("variation")).isString());
        QCOMPARE(cleanLine.value(QStringLiteral("note")).toString(), QStringLiteral("n"));
        QCOMPARE(clean.value(QStringLiteral("line_items")).at(1), OrderedJson(5));
        // The caller's body is left as it was.
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral(" desc "));

        // A description that is absent or not a text is kept as it was.
        const QJsonObject numeric =
            inputRulesParseObject("{\"description\":12,\"line_items\":[7,{\"title\":\" a \"}]}");
        const QJsonObject cleanNumeric = AppTextLimits::sanitizeLedgerPush(numeric);
        QCOMPARE(cleanNumeric.value(QStringLiteral("description")), QJsonValue(12));
        // The bare 7 is kept and the object after it is still cleaned, so one odd item does not
        // end the pass over the list.
        QCOMPARE(cleanNumeric.value(QStringLiteral("line_items")).toArray().at(0), QJsonValue(7));
        QCOMPARE(
            cleanNumeric.value(QStringLiteral("line_items")).toArray().at(1).toObject().value(QStringLiteral("title")),
            QJsonValue(QStringLiteral("a")));
        // A missing description must stay missing; adding an empty one would change what the body
        // says.
        QVERIFY(!AppTextLimits::sanitizeLedgerPush(QJsonObject()).contains(QStringLiteral("description")));
    }

    void sanitizeInstallmentPayment() {
        const QJsonObject body =
            inputRulesParseObject("{\"tracking_number\":\"   \",\"note\":\" x \",\"amount_rials\":10}");
        const QJsonObject clean = AppTextLimits::sanitizeInstallmentPayment(body);
        // QJsonValue made from a null QString is an empty text, not a JSON null, so this
        // comparison asks for the key to stay with an empty text.
        QCOMPARE(clean.value(QStringLiteral("tracking_number")), QJsonValue(QString()));
        QVERIFY(clean.value(QStringLiteral("tracking_number")).isString());
        QCOMPARE(clean.value(QStringLiteral("note")), QJsonValue(QStringLiteral("x")));
        QCOMPARE(clean.value(QStringLiteral("amount_rials")), QJsonValue(10));
        OrderedJson ordered = OrderedJson::object();
        ordered.insert(QStringLiteral("tracking_number"), repeated(QStringLiteral("9"), 200));
        // Only texts are trimmed and cut. A number under the same key comes back as the number 3,
        // not as "3" or an empty text.
        ordered.insert(QStringLiteral("note"), 3);
        const OrderedJson cleanOrdered = AppTextLimits::sanitizeInstallmentPayment(ordered);
        QCOMPARE(cleanOrdered.value(QStringLiteral("tracking_number")).toString().size(), 128);
        QCOMPARE(cleanOrdered.value(QStringLiteral("note")), OrderedJson(3));
    }

    void orderedJsonWritesKeysInInsertionOrder() {
        OrderedJson o = OrderedJson::object();
        o.insert(QStringLiteral("z"), 1);
        o.insert(QStringLiteral("a"), QStringLiteral("متن \"q\" \\ \n\t") + QChar(0x01));
        o.insert(QStringLiteral("m"), nullptr);
        o.insert(QStringLiteral("d"), 2.5);
        o.insert(QStringLiteral("b"), true);
        // A default-constructed value means "not set": its key is left out of the output, whereas
        // nullptr under "m" is written as null.
        o.insert(QStringLiteral("skipped"), OrderedJson());
        // JSON has no spelling for NaN, so the writer puts null and the document stays valid.
        o.insert(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
        OrderedJson a = OrderedJson::array();
        a.append(OrderedJson::object()).append(OrderedJson::array());
        o.insert(QStringLiteral("arr"), a);
        o.insert(QStringLiteral("z"), 3); // replaced in place
        const QByteArray expected =
            QStringLiteral("{\"z\":3,\"a\":\"متن \\\"q\\\" \\\\ \\n\\t\\u0001\",\"m\":null,\"d\":2.5,"
                           "\"b\":true,\"nan\":null,\"arr\":[{},[]]}")
                .toUtf8();
        QCOMPARE(o.toJson(), expected);
        // What it writes is valid JSON that Qt reads back.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(o.toJson(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("a")).toString(), o.value(QStringLiteral("a")).toString());
        // The largest quint64 is written with the digits of the nearest double,
        // 1.8446744073709552e19, padded with zeros. It does not come back exact.
        QCOMPARE(OrderedJson(quint64(18446744073709551615ULL)).toJson(), QByteArray("18446744073709552000"));
        QCOMPARE(OrderedJson(qint64(-5)).toJson(), QByteArray("-5"));
        QCOMPARE(OrderedJson(short(7)).toJson(), QByteArray("7"));
        QVERIFY(o.remove(QStringLiteral("m")));
        QVERIFY(!o.contains(QStringLiteral("m")));
        // QJsonObject keeps its keys sorted, so the order here is big, f, n and not the one typed.
        // A whole double such as 17.0 is written without a fraction.
        QCOMPARE(OrderedJson::fromJsonValue(QJsonValue(inputRulesParseObject("{\"n\":17.0,\"f\":0.5,\"big\":1e300}")))
                     .toJson(),
                 QByteArray("{\"big\":1e+300,\"f\":0.5,\"n\":17}"));
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included after the class, as done below;
// without it the meta-object code is missing at link time.
TESSARO_TEST(InputRulesTest)
#include "input_rules_test.moc"
