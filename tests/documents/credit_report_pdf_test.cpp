/*
 * Checks how the JSON of a credit report becomes a layout model and then PDF bytes. Most tests
 * call buildDocument, take the first page through doctest::content and look nodes up by key to
 * compare texts, colours and row counts. A few go on to buildBytes, the asynchronous path, for the
 * drawn file or the error it raises. Row 0 of a table is its header, so data starts at row 1. The
 * node doctest::content returns is one static object that the next call overwrites, so each test
 * reads one page only.
 */
#include "document_test_support.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/document_texts.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not valid JSON, or not an object, comes back as an empty object instead of an
// error, so a slip in a literal shows up later as a report without data.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Gives one-key objects with numbered values: objectsOf(2, "code") is
// [{"code":"v0"},{"code":"v1"}]. The numbers keep the items distinct.
QJsonArray objectsOf(int count, const char *key) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(QJsonObject{{QLatin1String(key), QStringLiteral("v%1").arg(i)}});
    return out;
}

// Keys of the grade cells that have a border, in drawing order; an empty list means no grade is
// highlighted. The page must hold a grade_scale node, because the result of find is dereferenced
// at once.
QList<QString> outlinedCells(const pdf::Node &page) {
    QList<QString> out;
    for (const pdf::Node &cell : page.find(QStringLiteral("grade_scale"))->children)
        if (cell.borderColor) out.append(cell.key);
    return out;
}

} // namespace

class CreditReportPdfTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the font and logo paths are set before a document is
    // built.
    void initTestCase() { doctest::useAssets(); }

    void emptyObjectBuildsACompleteDocument() {
        const pdf::Document doc = CreditReportPdf::buildDocument(QJsonObject());
        QVERIFY(doc.pages.front().multiPage);
        const pdf::Node &page = doctest::content(doc);
        QCOMPARE(page.find(QStringLiteral("title"))->text, DocumentTexts::personReportTitle());
        // Without a hash the label stays, with nothing after it.
        QVERIFY(page.find(QStringLiteral("header"))->textStrings().contains(QStringLiteral("ID: ")));
        QCOMPARE(page.find(QStringLiteral("identity"))->texts().size(), 1); // the bar alone
        // A missing grade is grey, unlike an unknown one such as "b2" in gradeColours, which is
        // dark red. A missing score is drawn as zero.
        QCOMPARE(page.find(QStringLiteral("pill"))->background, std::optional<QRgb>(0xFF9E9E9E));
        QCOMPARE(page.find(QStringLiteral("pill"))->textStrings(), QStringList{QStringLiteral("۰")});
        QVERIFY(outlinedCells(page).isEmpty());
        QVERIFY(page.find(QStringLiteral("score"))
                    ->textStrings()
                    .contains(DocumentTexts::range(QStringLiteral("۰"), QStringLiteral("۱۰۰"))));
        // An empty list leaves the table with its header row alone.
        QCOMPARE(page.find(QStringLiteral("deductions_table"))->children.size(), size_t(1));
        QCOMPARE(page.find(QStringLiteral("factors_table"))->children.size(), size_t(1));
        // Comments and notice are left out altogether when there is nothing to say: find returns
        // null, not an empty node.
        QVERIFY(!page.find(QStringLiteral("negative_comments")));
        QVERIFY(!page.find(QStringLiteral("positive_comments")));
        QVERIFY(!page.find(QStringLiteral("notice")));
        const pdf::Node &month = *page.find(QStringLiteral("month_table"));
        // A zero change in this table keeps a plus sign.
        QCOMPARE(doctest::cellText(month, 1, 2), QStringLiteral("+۰"));
        QCOMPARE(doctest::cellText(month, 3, 1), DocumentTexts::missing());
        const pdf::Node &events = *page.find(QStringLiteral("events_table"));
        // Unlike the two tables above, an empty events table gets a filler row under its header:
        // the "no events" text in column 3, on the neutral background.
        QCOMPARE(events.children.size(), size_t(2));
        QCOMPARE(doctest::cellText(events, 1, 3), DocumentTexts::noEvents());
        QCOMPARE(doctest::cellBackground(events, 1, 0), std::optional<QRgb>(0xFFF5F9FC));

        const QByteArray bytes = awaitTask(CreditReportPdf::buildBytes(QJsonObject()));
        QVERIFY(bytes.startsWith("%PDF"));
        // Counted in the drawn bytes, because the model's single multiPage entry does not tell how
        // many sheets come out.
        QCOMPARE(doctest::pageCount(bytes), 1);
    }

    void legalSubjectSwitchesTitles() {
        // The person's title is what a report without subject_type gets, as the empty object
        // shows; "legal" changes both the title and the bar of the identity box.
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(parse("{\"subject_type\":\"legal\"}")));
        QCOMPARE(page.find(QStringLiteral("title"))->text, DocumentTexts::companyReportTitle());
        QVERIFY(page.find(QStringLiteral("identity"))->textStrings().contains(DocumentTexts::companyIdentityBar()));
    }

    void gradeColours_data() {
        QTest::addColumn<QString>("grade");
        QTest::addColumn<uint>("color");
        QTest::addColumn<QStringList>("outlined");
        QTest::newRow("B2") << QStringLiteral("B2") << 0xFFF1C40Fu << QStringList{QStringLiteral("grade.B2")};
        // Grades match by exact case, so "b2" is unknown: it falls back to dark red and outlines
        // nothing. E3 has the same red, so only the outline tells the two apart.
        QTest::newRow("b2") << QStringLiteral("b2") << 0xFF8B0000u << QStringList{};
        QTest::newRow("A1") << QStringLiteral("A1") << 0xFF27AE60u << QStringList{QStringLiteral("grade.A1")};
        QTest::newRow("E3") << QStringLiteral("E3") << 0xFF8B0000u << QStringList{QStringLiteral("grade.E3")};
    }
    void gradeColours() {
        QFETCH(QString, grade);
        QFETCH(uint, color);
        QFETCH(QStringList, outlined);
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(QJsonObject{{"grade", grade}}));
        QCOMPARE(page.find(QStringLiteral("pill"))->background, std::optional<QRgb>(color));
        QCOMPARE(page.find(QStringLiteral("grade"))->style.color, QRgb(color));
        QCOMPARE(outlinedCells(page), outlined);
    }

    void listsAreCut() {
        QJsonArray comments;
        for (int i = 0; i < 5; ++i) comments.append(QJsonObject{{"question", "q"}, {"count", 2}});
        const QJsonObject json{{"deduction_reasons", objectsOf(10, "code")},
                               {"score_factors", objectsOf(8, "name")},
                               {"events", objectsOf(7, "reason")},
                               {"top_negative_peer_comments", comments}};
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(json));
        // Each count is the header plus the rows kept: 10 reasons are cut to 5, 8 factors to 6, 7
        // events to 5 and 5 comments to 3.
        QCOMPARE(page.find(QStringLiteral("deductions_table"))->children.size(), size_t(6));
        // These reasons have no priority, so the fifth row shows its own position, 5. A given
        // priority wins over the position, as the 9 in valuesAsDrawn shows.
        QCOMPARE(doctest::cellText(*page.find(QStringLiteral("deductions_table")), 5, 2), QStringLiteral("۵"));
        QCOMPARE(page.find(QStringLiteral("factors_table"))->children.size(), size_t(7));
        QCOMPARE(page.find(QStringLiteral("events_table"))->children.size(), size_t(6));
        const pdf::Node &negative = *page.find(QStringLiteral("negative_comments"));
        QCOMPARE(negative.children.size(), size_t(4));
        QCOMPARE(doctest::cellText(negative, 1, 1), QStringLiteral("۲") + DocumentTexts::cases());
        QVERIFY(!page.find(QStringLiteral("positive_comments")));
    }

    void valuesAsDrawn() {
        const QJsonObject json = parse(
            "{\"national_id_hash\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\","
            "\"generated_at\":\"1403/05/09 14:22\",\"display_name\":\" \\u0639\\u0644\\u064A \",\"phone\":\"0912\","
            "\"score_factors\":[{\"delta\":0},{\"delta\":3.6},{\"delta\":-2}],"
            "\"events\":[{\"delta\":0,\"date\":\"1403/01/01\"}],"
            "\"top_positive_peer_comments\":[{\"seller_names\":[\"\\u0627\\u0644\\u0641\",\"\",\"\\u0628\"],\"positive_"
            "count\":4}],"
            "\"deduction_reasons\":[{\"code\":\"L1\",\"priority\":9}]}");
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(json));
        // The 64 characters are shortened to the first 7, an ellipsis and the last 5.
        QVERIFY(page.find(QStringLiteral("header"))->textStrings().contains(QStringLiteral("ID: 0123456…bcdef")));
        // The time is a text of its own, split from the date in generated_at and written in
        // Persian digits.
        QVERIFY(page.find(QStringLiteral("meta"))->textStrings().contains(QStringLiteral("۱۴:۲۲")));
        const QStringList identity = page.find(QStringLiteral("identity"))->textStrings();
        QVERIFY(identity.contains(QStringLiteral("\u0639\u0644\u06CC"))); // trimmed and normalised
        // The phone is handled as text, so its leading zero survives and only the digit shapes
        // change.
        QVERIFY(identity.contains(QStringLiteral("۰۹۱۲")));
        const pdf::Node &factors = *page.find(QStringLiteral("factors_table"));
        // The sign of a factor's delta picks text and background: 0 gives the missing mark on
        // neutral, 3.6 is rounded to +4 on green, -2 stays -2 on red.
        QCOMPARE(doctest::cellText(factors, 1, 2), DocumentTexts::missing());
        QCOMPARE(doctest::cellBackground(factors, 1, 0), std::optional<QRgb>(0xFFF5F9FC));
        QCOMPARE(doctest::cellText(factors, 2, 2), QStringLiteral("+۴"));
        QCOMPARE(doctest::cellBackground(factors, 2, 0), std::optional<QRgb>(0xFFDCF5E4));
        QCOMPARE(doctest::cellText(factors, 3, 2), QStringLiteral("-۲"));
        QCOMPARE(doctest::cellBackground(factors, 3, 0), std::optional<QRgb>(0xFFFFE4E4));
        const pdf::Node &events = *page.find(QStringLiteral("events_table"));
        // Events treat zero differently from factors: it is drawn as +0, not as missing.
        QCOMPARE(doctest::cellText(events, 1, 2), QStringLiteral("+۰"));
        // The date is drawn left to right, so that year, month and day keep their order within
        // right-to-left text.
        QCOMPARE(events.children[1].children[0].texts().front()->direction, pdf::Direction::ltr);
        // The empty seller name is dropped before joining; otherwise two commas would stand side
        // by side. The count follows on a second line in brackets.
        QCOMPARE(doctest::cellText(*page.find(QStringLiteral("positive_comments")), 1, 1),
                 QStringLiteral("\u0627\u0644\u0641، \u0628\n(۴ ") + DocumentTexts::positiveAnswers() +
                     QStringLiteral(")"));
        QCOMPARE(doctest::cellText(*page.find(QStringLiteral("deductions_table")), 1, 2), QStringLiteral("۹"));

        const QByteArray bytes = awaitTask(CreditReportPdf::buildBytes(json));
        QVERIFY(bytes.startsWith("%PDF"));
        doctest::dump(QStringLiteral("credit_report.pdf"), bytes);
    }

    void shortHashAndWholeTime() {
        const pdf::Node &page = doctest::content(CreditReportPdf::buildDocument(
            QJsonObject{{"national_id_hash", "abcdefghijklmn"}, {"generated_at", "14:22"}}));
        // Fourteen characters are short enough to stay whole, where the 64 of valuesAsDrawn are
        // cut.
        QVERIFY(page.find(QStringLiteral("header"))->textStrings().contains(QStringLiteral("ID: abcdefghijklmn")));
        QVERIFY(page.find(QStringLiteral("meta"))->textStrings().contains(QStringLiteral("۱۴:۲۲")));
    }

    // The time of issue reads in the reader's own time: an instant with its offset is shown
    // as local time (the suite runs at Tehran's +03:30), a written date and time as its time.
    void issueTimeIsLocal_data() {
        QTest::addColumn<QString>("generatedAt");
        QTest::addColumn<QString>("shown");
        // 06:50 in UTC plus 3:30 is 10:20. The expected times are fixed texts, so the rows with an
        // offset hold only in that zone.
        QTest::newRow("an instant in UTC") << "2026-12-15T06:50:00Z" << QStringLiteral("۱۰:۲۰");
        QTest::newRow("an instant with milliseconds") << "2026-12-15T06:50:12.345Z" << QStringLiteral("۱۰:۲۰");
        // 08:50 at +01:00 is 07:50 in UTC, which is 11:20 at +03:30.
        QTest::newRow("an instant at another offset") << "2026-12-15T08:50:00+01:00" << QStringLiteral("۱۱:۲۰");
        QTest::newRow("a date and a time") << "1405/09/24 10:20" << QStringLiteral("۱۰:۲۰");
        QTest::newRow("a time") << "10:20" << QStringLiteral("۱۰:۲۰");
    }
    void issueTimeIsLocal() {
        QFETCH(QString, generatedAt);
        QFETCH(QString, shown);
        const pdf::Node &page =
            doctest::content(CreditReportPdf::buildDocument(QJsonObject{{"generated_at", generatedAt}}));
        const QStringList meta = page.find(QStringLiteral("meta"))->textStrings();
        QVERIFY2(meta.contains(shown), qPrintable(meta.join(u'|')));
    }

    void noticeOfExceptions_data() {
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<int>("lines");
        // The second text is just one word, so that word is enough to mark an exception. When
        // every exception is marked, no notice is drawn.
        QTest::newRow("all marked") << QStringList{QStringLiteral("در امتیاز لحاظ نشد"), QStringLiteral("لحاظ")} << 0;
        // One unmarked exception brings the notice with both texts, the marked one included and
        // still first.
        QTest::newRow("one unmarked") << QStringList{QStringLiteral("در امتیاز لحاظ نشد"), QStringLiteral("خطا")} << 2;
        QTest::newRow("none") << QStringList{} << 0;
    }
    void noticeOfExceptions() {
        QFETCH(QStringList, exceptions);
        QFETCH(int, lines);
        const pdf::Node &page = doctest::content(
            CreditReportPdf::buildDocument(QJsonObject{{"exceptions", QJsonArray::fromStringList(exceptions)}}));
        const pdf::Node *notice = page.find(QStringLiteral("notice"));
        // The notice is kept as a pointer because two of the rows expect none; null counts as zero
        // lines.
        QCOMPARE(notice ? int(notice->texts().size()) : 0, lines);
        if (notice) QCOMPARE(notice->texts().front()->text, QStringLiteral("• ") + exceptions.front());
    }

    void wrongTypeFailsTheBuild_data() {
        QTest::addColumn<QByteArray>("json");
        // Each text is valid JSON with one value of the wrong type. Values are not converted, so
        // "5" is not taken for 5, whereas a missing field is accepted, as the empty object shows.
        QTest::newRow("number for a text") << QByteArray("{\"display_name\":5}");
        QTest::newRow("text for a number") << QByteArray("{\"score\":\"5\"}");
        QTest::newRow("item not an object") << QByteArray("{\"events\":[1]}");
        QTest::newRow("list not a list") << QByteArray("{\"score_factors\":{}}");
        QTest::newRow("number inside an item") << QByteArray("{\"events\":[{\"reason\":3}]}");
    }
    void wrongTypeFailsTheBuild() {
        QFETCH(QByteArray, json);
        // The error is raised inside the task and has to come out of awaitTask with its type
        // intact.
        QVERIFY_THROWS_EXCEPTION(TypeError,
                                 awaitTask(CreditReportPdf::buildBytes(QJsonDocument::fromJson(json).object())));
    }
};

#include "credit_report_pdf_test.moc"
// The .moc include above is needed because a Q_OBJECT class declared in a .cpp file has its
// meta-object code generated there.
TESSARO_TEST(CreditReportPdfTest)
