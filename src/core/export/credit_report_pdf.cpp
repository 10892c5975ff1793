/*
 * Turns the JSON of a credit report into a laid-out PDF. buildBytes waits for the fonts, has
 * buildDocument make a tree of nodes from the JSON, and hands that tree to a worker that renders
 * it. The small readers at the top decide what an absent field becomes and which wrong kinds throw
 * a TypeError; Builder holds the font faces and makes the tables, bars and cells that share one
 * look. The sections are appended to one content list in reading order and flow over as many pages
 * as they need.
 */
#include "core/export/credit_report_pdf.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/document_parts.h"
#include "core/export/document_texts.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"
#include "core/utils/json_fields.h"
#include "core/utils/number_format.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace pdf;
using namespace document_parts;
namespace T = DocumentTexts;

namespace {

// QRgb is laid out as 0xAARRGGBB, so the leading FF makes each of these colours opaque.
constexpr QRgb kSectionText = 0xFF1A1A2E;
// Row fills of the factors table: kGain for a positive change, kLoss for a negative one.
constexpr QRgb kGain = 0xFFDCF5E4;
constexpr QRgb kLoss = 0xFFFFE4E4;
constexpr QRgb kNoticeBackground = 0xFFFFF8E6;
constexpr QRgb kNoticeText = 0xFF7A5000;

// The order here is the order of the cells in the grade bar, and a report's grade is marked there
// only if it equals one of these texts exactly.
const QStringList &gradeScale() {
    static const QStringList grades{"E1", "E2", "E3", "D1", "D2", "D3", "C1", "C2",
                                    "C3", "B1", "B2", "B3", "A1", "A2", "A3"};
    return grades;
}

// Dart-like text form of any JSON value: whole numbers without a fraction.
QString textForm(const QJsonValue &value) {
    // Null and undefined become the word "null", so a caller that wants another text for a missing
    // value has to test for it first, as monthText does.
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // 12.0 prints as "12", while 2.5 takes the line below and prints as "2.5". The 1e15 limit
        // keeps the cast within the range of qint64; a larger whole number is printed with 15
        // significant digits instead.
        if (std::floor(d) == d && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// A field without a value becomes an empty text, so callers test isEmpty() and need no optional.
QString str(const QJsonObject &o, const QString &key) {
    return json_fields::optionalString(o, key).value_or(QString());
}
QString trimmed(const QJsonObject &o, const QString &key) { return str(o, key).trimmed(); }
qint64 truncated(const QJsonObject &o, const QString &key, qint64 fallback = 0) {
    return json_fields::optionalTruncatedInt(o, key).value_or(fallback);
}
double number(const QJsonObject &o, const QString &key, double fallback = 0) {
    return json_fields::optionalNumber(o, key).value_or(fallback);
}

// A missing or null list counts as empty, but a value of another kind throws, so a malformed
// report fails instead of losing a section unnoticed.
QJsonArray array(const QJsonObject &o, const QString &key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) throw TypeError(QStringLiteral("\"%1\" is not a list").arg(key));
    return v.toArray();
}

// One item of the wrong kind fails the whole list; nothing is skipped, which keeps the row numbers
// in step with the source.
QList<QJsonObject> objects(const QJsonObject &o, const QString &key) {
    QList<QJsonObject> out;
    for (const QJsonValue &item : array(o, key)) {
        if (!item.isObject()) throw TypeError(QStringLiteral("an item of \"%1\" is not an object").arg(key));
        out.append(item.toObject());
    }
    return out;
}

// The issue time of the report: an instant (ISO-8601 with its offset, as times travel) as the
// reader's local time; a date and a time written out, the time; anything else as it is.
QString issueTimeOf(const QString &generatedAt) {
    const QDateTime instant = QDateTime::fromString(generatedAt.trimmed(), Qt::ISODateWithMs);
    // A text without an offset parses as Qt::LocalTime and is left to the line below, since there
    // is nothing to convert. With an offset, 09:00 UTC read at +03:30 shows 12:30.
    if (instant.isValid() && instant.timeSpec() != Qt::LocalTime)
        return instant.toLocalTime().toString(QStringLiteral("HH:mm"));
    // A date, one space and "14:05" gives "14:05"; a text with no space is shown whole.
    return generatedAt.contains(QLatin1Char(' ')) ? generatedAt.split(QLatin1Char(' ')).value(1) : generatedAt;
}

// A signed number in Persian digits, its sign first ("+۱۲", "-۸"). Cells holding one are
// left-to-right blocks, so the sign stays in front of the digits.
QString signedNumber(qint64 value, bool plusForZero) {
    // Only the plus is added here, as a negative number brings its own minus. Zero depends on the
    // caller: the events table asks for "+۰", the factors table does not.
    return value > 0 || (value == 0 && plusForZero) ? QStringLiteral("+") + formatPersianInt(value)
                                                    : formatPersianInt(value);
}

// Shared by all sections so that sizes, paddings and directions are set in one place. Its methods
// are const and only build nodes; the caller puts them into the page.
struct Builder {
    Faces f;

    TextStyle ts(double size, bool bold = false, QRgb color = kBlack) const { return f.style(size, bold, color); }

    Node sectionTitle(const QString &title) const {
        Node bar = titleBar(f.rtl(title, ts(9.5, true, kSectionText)), kHeaderCell, Edges::symmetric(8, 5));
        // Asks the page break not to leave the title at the foot of a page without what follows
        // it.
        bar.keepWithNext = true;
        return bar;
    }

    // A header cell is centred and bold whatever isLtr says. The body cells both align right, and
    // isLtr changes only the text direction, which matters for signs and dates. An empty
    // background leaves the cell unfilled.
    Node buildCell(const QString &text, std::optional<QRgb> background, bool header, bool isLtr) const {
        Node content = header  ? f.rtl(text, ts(8.5, true), HAlign::center)
                       : isLtr ? f.ltr(text, ts(8), HAlign::right)
                               : f.rtl(text, ts(8), HAlign::right);
        Node cell = box(std::move(content));
        cell.background = background;
        cell.padding = Edges::symmetric(5, 4);
        return cell;
    }

    Node headerRow(const QStringList &labels) const {
        std::vector<Node> cells;
        for (const QString &label : labels) cells.push_back(buildCell(label, kHeaderCell, true, false));
        return row(std::move(cells));
    }

    // One fill serves the whole row. ltrCols holds zero-based positions in texts, so adding or
    // moving a column means adjusting these numbers at the call as well.
    Node dataRow(const QStringList &texts, std::optional<QRgb> fill, const QList<int> &ltrCols = {}) const {
        std::vector<Node> cells;
        for (int i = 0; i < texts.size(); ++i) cells.push_back(buildCell(texts[i], fill, false, ltrCols.contains(i)));
        return row(std::move(cells));
    }

    // Takes the index of the data row without the header: rows 0, 2 and 4 are tinted, rows 1 and 3
    // are white.
    static QRgb alternating(int index) { return index % 2 == 0 ? kTint : kWhite; }

    // Every table reads from the right: its first column at the right edge. Its header row
    // is repeated on each page it continues on.
    Node tableOf(std::vector<double> widths, std::vector<Node> rows, const QString &key) const {
        // The callers give one width for each cell of a row, so a new column needs a width, a
        // header label and a cell in the data rows. Because headerRows is 1, the header has to be
        // the first row pushed.
        Node t = table(std::move(widths), std::move(rows), kBorder, 0.5);
        t.direction = Direction::rtl;
        t.headerRows = 1;
        return keyed(std::move(t), key);
    }

    Node peerCommentsTable(const QList<QJsonObject> &items, const QString &countLabel, const QString &key) const {
        std::vector<Node> rows;
        rows.push_back(headerRow({T::question(), T::sellerCount(), T::rowNumber()}));
        // At most three comments are shown, in the order the report gives them. A shorter list
        // gives a shorter table.
        for (int i = 0; i < items.size() && i < 3; ++i) {
            const QJsonObject &item = items[i];
            qint64 count = 0;
            // The first of the three fields that has a value wins, even if that value is 0:
            // "count", then "negative_count", then "positive_count". With none of them the count
            // is 0. This lets one table serve both kinds of comments.
            if (auto c = json_fields::optionalTruncatedInt(item, QStringLiteral("count")))
                count = *c;
            else if (auto n = json_fields::optionalTruncatedInt(item, QStringLiteral("negative_count")))
                count = *n;
            else
                count = truncated(item, QStringLiteral("positive_count"));
            QStringList names;
            for (const QJsonValue &name : array(item, QStringLiteral("seller_names"))) {
                const QString text = textForm(name);
                if (!text.isEmpty()) names.append(text);
            }
            // With names, the cell has the joined names on the first line and the count with its
            // label in brackets below, as in "(۴ …)". Without names it has only the count and the
            // general word for cases.
            const QString middle = names.isEmpty() ? formatPersianInt(count) + T::cases()
                                                   : names.join(QStringLiteral("، ")) + QStringLiteral("\n(") +
                                                         formatPersianInt(count) + QStringLiteral(" ") + countLabel +
                                                         QStringLiteral(")");
            rows.push_back(
                dataRow({str(item, QStringLiteral("question")), middle, formatPersianInt(i + 1)}, alternating(i)));
        }
        return tableOf({3.2, 1.2, 0.6}, std::move(rows), key);
    }

    // Draws one coloured cell for each grade of the scale and marks the report's own with larger
    // bold text and a black border. A grade that is not on the scale, or is empty, leaves the bar
    // without a mark.
    Node gradeScaleBar(const QString &grade) const {
        std::vector<Node> cells;
        for (const QString &label : gradeScale()) {
            const bool marked = label == grade;
            Node cell = box(marked ? f.ltr(label, ts(5.5, true, kWhite), HAlign::center)
                                   : f.ltr(label, ts(4.5, false, kWhite), HAlign::center));
            cell.background = CreditReportPdf::gradeColor(label);
            cell.height = 14;
            cell.margin = Edges::symmetric(0.5, 0);
            if (marked) {
                cell.borderColor = kBlack;
                cell.borderWidth = 1.5;
            }
            cells.push_back(keyed(std::move(cell), QStringLiteral("grade.") + label));
        }
        Node bar = row(std::move(cells), MainAxis::start, CrossAxis::center);
        // One equal share per cell, so the cells have the same width though the marked one holds
        // larger text. The count is taken from the finished row and follows the scale if it
        // changes.
        bar.flex.assign(bar.children.size(), 1);
        bar.fill = true;
        return keyed(std::move(bar), QStringLiteral("grade_scale"));
    }

    // The value comes before the label in the row, and MainAxis::end pushes both to the right, so
    // a reader from the right meets the label first. Numbers are passed as left-to-right text; a
    // name is right-to-left and bold.
    Node idRow(const QString &label, const QString &value, bool isLtr) const {
        Node v = isLtr ? f.ltr(value, ts(9)) : f.rtl(value, ts(9, true));
        Node r = row({std::move(v), gap(6), f.rtl(label, ts(8, false, kGrey))}, MainAxis::end);
        r.margin.bottom = 4;
        return r;
    }
};

} // namespace

QRgb CreditReportPdf::gradeColor(const QString &grade) {
    // This test has to come first, since at(0) must not be called on an empty text.
    if (grade.isEmpty()) return 0xFF9E9E9E;
    // Only the first letter counts, so B1, B2 and B3 share a colour. The E grades have no case of
    // their own and take the default, as does any other letter.
    switch (grade.at(0).unicode()) {
    case 'A': return 0xFF27AE60;
    case 'B': return 0xFFF1C40F;
    case 'C': return 0xFFE67E22;
    case 'D': return 0xFFE74C3C;
    default: return 0xFF8B0000;
    }
}

// Reads the top-level fields before adding any content, so most wrong kinds throw before layout
// work starts; the seller names are checked later, when their table is built. It fetches the font
// faces at once, which is why buildBytes awaits PdfFonts::ready() before calling it.
Document CreditReportPdf::buildDocument(const QJsonObject &json) {
    const Builder b{Faces{PdfFonts::regular(), PdfFonts::bold(), true}};
    const std::optional<QImage> logo = PdfLogo::brand();
    PdfFonts::applyTheme();
    const Faces &f = b.f;

    // The identity fields are trimmed so that one holding only spaces counts as empty and gets no
    // row below.
    const QString nationalId = trimmed(json, QStringLiteral("national_id"));
    const QString hash = trimmed(json, QStringLiteral("national_id_hash"));
    const QString displayName = trimmed(json, QStringLiteral("display_name"));
    const QString phone = trimmed(json, QStringLiteral("phone"));
    const qint64 score = truncated(json, QStringLiteral("score"));
    const QString grade = str(json, QStringLiteral("grade"));
    const QString gradeLabel = str(json, QStringLiteral("grade_label"));
    const QString reportDate = str(json, QStringLiteral("report_date_jalali"));
    const QString generatedAt = str(json, QStringLiteral("generated_at"));
    // Only the exact text "legal" selects the company wording; a missing or unknown subject type
    // is treated as a person.
    const bool legal =
        json_fields::optionalString(json, QStringLiteral("subject_type")).value_or(QStringLiteral("natural")) ==
        QStringLiteral("legal");
    // Without its own limits the report shows the full range, from 0 to 100.
    const double percentLow = number(json, QStringLiteral("percent_low"), 0);
    const double percentHigh = number(json, QStringLiteral("percent_high"), 100);
    const qint64 peerReviews = truncated(json, QStringLiteral("peer_review_count"));
    const qint64 inquiries = truncated(json, QStringLiteral("inquiries_last_year"));
    const QList<QJsonObject> factors = objects(json, QStringLiteral("score_factors"));
    const QList<QJsonObject> deductions = objects(json, QStringLiteral("deduction_reasons"));
    const QList<QJsonObject> events = objects(json, QStringLiteral("events"));
    const QJsonValue monthValue = json.value(QStringLiteral("month_summary"));
    // Missing and null are accepted here: toObject() then gives an empty object, and the month
    // table shows zeros. Any other kind is an error, which toObject() alone would hide by giving
    // the same empty object.
    if (!monthValue.isUndefined() && !monthValue.isNull() && !monthValue.isObject())
        throw TypeError(QStringLiteral("\"month_summary\" is not an object"));
    const QJsonObject month = monthValue.toObject();
    QStringList exceptions;
    for (const QJsonValue &v : array(json, QStringLiteral("exceptions"))) exceptions.append(textForm(v));
    const QList<QJsonObject> negative = objects(json, QStringLiteral("top_negative_peer_comments"));
    const QList<QJsonObject> positive = objects(json, QStringLiteral("top_positive_peer_comments"));

    // Up to 14 characters are shown whole. A longer hash keeps its first 7 and last 5 around an
    // ellipsis, so 64 characters become 13.
    const QString shortHash = hash.size() > 14 ? hash.left(7) + QStringLiteral("…") + hash.right(5) : hash;
    const QString time = issueTimeOf(generatedAt);
    const QRgb color = gradeColor(grade);
    // Replaces a missing or null value with "0" before textForm can turn it into the word "null".
    auto monthText = [&month](const char *key) {
        const QJsonValue v = month.value(QLatin1String(key));
        return toPersianNumeral(v.isUndefined() || v.isNull() ? QStringLiteral("0") : textForm(v));
    };

    std::vector<Node> content;
    // Header, meta strip.
    content.push_back(
        headerBand(f,
                   column({keyed(f.rtl(legal ? T::companyReportTitle() : T::personReportTitle(), b.ts(13, true, kWhite),
                                       HAlign::left),
                                 QStringLiteral("title")),
                           gap(3), f.ltr(QStringLiteral("ID: ") + shortHash, b.ts(8, false, kLightGrey), HAlign::left)},
                          CrossAxis::start),
                   T::reportBrandLine(), logo));
    content.push_back(gap(8));
    // Date and time are texts whose digits are swapped for Persian ones; the two counts are
    // numbers, formatted and followed by their unit.
    content.push_back(metaStrip({metaChip(f, T::reportDate(), toPersianNumeral(reportDate)),
                                 metaChip(f, T::issueTime(), toPersianNumeral(time)),
                                 metaChip(f, T::peerReview(), formatPersianInt(peerReviews) + T::persons()),
                                 metaChip(f, T::yearInquiries(), formatPersianInt(inquiries) + T::times())}));
    content.push_back(gap(8));

    // Identity and score.
    std::vector<Node> identity;
    identity.push_back(titleBar(f.rtl(legal ? T::companyIdentityBar() : T::personIdentityBar(), b.ts(8, true, kWhite)),
                                kNavy, Edges::symmetric(6, 3)));
    identity.push_back(gap(8));
    // An empty field drops its row, label included, so the box can end up holding only its title
    // bar.
    if (!displayName.isEmpty()) identity.push_back(b.idRow(T::nameLabel(), displayName, false));
    if (!nationalId.isEmpty()) identity.push_back(b.idRow(T::nationalIdLabel(), toPersianNumeral(nationalId), true));
    if (!phone.isEmpty()) identity.push_back(b.idRow(T::phoneLabel(), toPersianNumeral(phone), true));
    Node identityBox = box(column(std::move(identity), CrossAxis::end));
    identityBox.borderColor = kBorder;
    identityBox.borderWidth = 1;
    identityBox.radius = 4;
    identityBox.padding = Edges::all(10);

    // The pill and the grade below it take the same colour as the grade's letter in the scale bar,
    // so the three agree.
    Node pill = box(f.ltr(formatPersianInt(score), b.ts(22, true, kWhite), HAlign::center));
    pill.background = color;
    pill.radius = 50;
    pill.padding = Edges::symmetric(18, 10);
    Node scoreBar =
        titleBar(f.rtl(T::creditScore(), b.ts(8, true, kWhite), HAlign::center), kSteelBlue, Edges::symmetric(0, 3));
    Node scoreBox = box(
        column({std::move(scoreBar), gap(10), keyed(std::move(pill), QStringLiteral("pill")), gap(6),
                keyed(f.ltr(grade, b.ts(14, true, color), HAlign::center), QStringLiteral("grade")), gap(4),
                f.rtl(gradeLabel, b.ts(8, false, kGrey), HAlign::center), gap(3),
                f.rtl(T::range(formatPersianInt(std::llround(percentLow)), formatPersianInt(std::llround(percentHigh))),
                      b.ts(7.5, false, kGrey), HAlign::center)},
               CrossAxis::center));
    scoreBox.borderColor = kBorder;
    scoreBox.borderWidth = 1;
    scoreBox.radius = 4;
    scoreBox.padding = Edges::all(10);
    Node identityRow = row({keyed(std::move(identityBox), QStringLiteral("identity")), gap(8),
                            keyed(std::move(scoreBox), QStringLiteral("score"))});
    // One entry per child: the 8 wide gap has no share, and the rest is split 3 to 2. Of 508
    // units, 500 remain, giving 300 to the identity and 200 to the score. A child added to the row
    // needs an entry here.
    identityRow.flex = {3, 0, 2};
    identityRow.fill = true;
    content.push_back(std::move(identityRow));
    content.push_back(gap(6));
    content.push_back(b.gradeScaleBar(grade));
    content.push_back(gap(8));

    // Notice of exceptions.
    const bool anyUnmarked = std::any_of(exceptions.begin(), exceptions.end(),
                                         [](const QString &e) { return !e.contains(T::exceptionMarker()); });
    if (!exceptions.isEmpty() && anyUnmarked) {
        std::vector<Node> lines;
        for (const QString &e : exceptions)
            lines.push_back(f.rtl(QStringLiteral("• ") + e, b.ts(8, false, kNoticeText)));
        Node notice = box(column(std::move(lines), CrossAxis::stretch));
        notice.background = kNoticeBackground;
        notice.padding = Edges::all(8);
        notice.fill = true;
        content.push_back(keyed(std::move(notice), QStringLiteral("notice")));
        content.push_back(gap(8));
    }

    // Deductions.
    content.push_back(b.sectionTitle(T::deductionsSection()));
    content.push_back(gap(2));
    std::vector<Node> deductionRows;
    deductionRows.push_back(b.headerRow({T::code(), T::explanation(), T::priority()}));
    // At most five deductions are shown. One without a priority takes its place in the list, so
    // the third prints 3.
    for (int i = 0; i < deductions.size() && i < 5; ++i) {
        const QJsonObject &d = deductions[i];
        deductionRows.push_back(b.dataRow({str(d, QStringLiteral("code")), str(d, QStringLiteral("description")),
                                           formatPersianInt(truncated(d, QStringLiteral("priority"), i + 1))},
                                          Builder::alternating(i)));
    }
    // Unlike the comment sections below, this table stays when its list is empty, with only the
    // header row.
    content.push_back(b.tableOf({0.7, 3.5, 0.5}, std::move(deductionRows), QStringLiteral("deductions_table")));
    content.push_back(gap(8));

    // Peer comments.
    if (!negative.isEmpty()) {
        content.push_back(b.sectionTitle(T::negativeCommentsSection()));
        content.push_back(gap(2));
        content.push_back(b.peerCommentsTable(negative, T::negativeAnswers(), QStringLiteral("negative_comments")));
        content.push_back(gap(8));
    }
    if (!positive.isEmpty()) {
        content.push_back(b.sectionTitle(T::positiveCommentsSection()));
        content.push_back(gap(2));
        content.push_back(b.peerCommentsTable(positive, T::positiveAnswers(), QStringLiteral("positive_comments")));
        content.push_back(gap(8));
    }

    // Factors.
    content.push_back(b.sectionTitle(T::factorsSection()));
    content.push_back(gap(2));
    std::vector<Node> factorRows;
    factorRows.push_back(b.headerRow({T::factor(), T::description(), T::change(), T::points()}));
    for (int i = 0; i < factors.size() && i < 6; ++i) {
        const QJsonObject &fa = factors[i];
        const double delta = number(fa, QStringLiteral("delta"));
        // An exact zero shows the missing mark. Other values are rounded with halves away from
        // zero, so 2.5 prints as +۳ and -2.5 as -۳. A change of 0.4 rounds to a plain ۰.
        const QString deltaText = delta == 0 ? T::missing() : signedNumber(std::llround(delta), false);
        // The fill follows the sign of the unrounded change; only a zero change falls back to the
        // alternating colours.
        const QRgb fill = delta > 0 ? kGain : delta < 0 ? kLoss : Builder::alternating(i);
        factorRows.push_back(b.dataRow({str(fa, QStringLiteral("name")), str(fa, QStringLiteral("description")),
                                        deltaText, formatPersianInt(truncated(fa, QStringLiteral("points")))},
                                       fill, {2}));
    }
    content.push_back(b.tableOf({1.2, 2.5, 0.7, 0.7}, std::move(factorRows), QStringLiteral("factors_table")));
    content.push_back(gap(8));

    // Current month and recent events.
    std::vector<Node> monthRows;
    monthRows.push_back(b.headerRow({T::explanation(), T::quantity(), T::points()}));
    // The month table has three fixed rows. The plus is put in front of the on-time points here,
    // so that field is expected without a sign; the delay and net points print with the sign they
    // come with.
    monthRows.push_back(b.dataRow(
        {T::onTime(), monthText("on_time_count"), QStringLiteral("+") + monthText("on_time_points")}, kTint, {2}));
    monthRows.push_back(
        b.dataRow({T::delay(), monthText("delay_count"), monthText("delay_points")}, std::nullopt, {2}));
    monthRows.push_back(b.dataRow({T::net(), T::missing(), monthText("net_points")}, kTint, {2}));
    std::vector<Node> eventRows;
    eventRows.push_back(b.headerRow({T::date(), T::eventType(), T::change(), T::explanation()}));
    for (int i = 0; i < events.size() && i < 5; ++i) {
        const QJsonObject &e = events[i];
        const qint64 delta = truncated(e, QStringLiteral("delta"));
        eventRows.push_back(
            b.dataRow({toPersianNumeral(str(e, QStringLiteral("date"))), str(e, QStringLiteral("event_type")),
                       signedNumber(delta, true), str(e, QStringLiteral("reason"))},
                      Builder::alternating(i), {0, 2}));
    }
    // A placeholder row says that there are no events, so the table is not just a header.
    if (events.isEmpty())
        eventRows.push_back(b.dataRow({T::missing(), T::missing(), T::missing(), T::noEvents()}, kTint));
    // Read from the right: the month first, the events beside it on the left.
    Node lower = row({column({b.sectionTitle(T::eventsSection()), gap(2),
                              b.tableOf({1.2, 1.0, 0.6, 1.5}, std::move(eventRows), QStringLiteral("events_table"))},
                             CrossAxis::stretch),
                      gap(8),
                      column({b.sectionTitle(T::monthSection()), gap(2),
                              b.tableOf({2.0, 1.0, 1.0}, std::move(monthRows), QStringLiteral("month_table"))},
                             CrossAxis::stretch)});
    // The two tables share the width equally on either side of the gap, in the same child order as
    // above.
    lower.flex = {1, 0, 1};
    lower.fill = true;
    content.push_back(std::move(lower));
    content.push_back(gap(12));

    // Notes.
    const TextStyle noteStyle = b.ts(7, false, kGrey);
    content.push_back(
        notesBox({f.rtl(T::noteResponsibility(), noteStyle), f.rtl(T::noteObjection(), noteStyle),
                  f.rtl(T::noteAnalysis(), noteStyle), gap(3), f.rtl(T::footer(), noteStyle, HAlign::center)}));

    Page sheet;
    sheet.margins = Edges::symmetric(28, 22);
    sheet.multiPage = true;
    sheet.content = std::move(content);
    // Names the subject on the running header: the display name, or the shortened hash when there
    // is no name.
    sheet.runningHeader.push_back(
        runningHeader(f, legal ? T::companyReportTitle() : T::personReportTitle(),
                      displayName.isEmpty() ? QStringLiteral("ID: ") + shortHash : displayName));
    sheet.footer = pageFooter(f);
    Document document;
    document.pages.push_back(std::move(sheet));
    return document;
}

// The JSON is taken by value because the coroutine suspends before reading it, and a reference
// could outlive the caller's object by then. An exception from buildDocument reaches whoever
// awaits the task.
QCoro::Task<QByteArray> CreditReportPdf::buildBytes(QJsonObject json) {
    co_await PdfFonts::ready(); // the faces load on the document thread, never on this one
    Document document = buildDocument(json);
    // The tree is moved to the worker, so it must not be used here after this call.
    co_return co_await renderPdfOnWorker(std::move(document));
}
