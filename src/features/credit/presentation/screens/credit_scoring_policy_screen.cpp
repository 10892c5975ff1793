/*
 * Turns a fixed set of texts into a page that explains how the credit score works. sections()
 * supplies the content as plain data, and the constructor gives each entry a card numbered by its
 * position, between a header card and a footer line. Wording and layout are thus separate: a new
 * section needs only another entry, and a new look only a change in the card and table builders.
 * The screen takes no container and listens to nothing; the page is built once, in the
 * constructor.
 */
#include "features/credit/presentation/screens/credit_scoring_policy_screen.h"

#include "core/utils/number_format.h"
#include "features/credit/domain/credit_scoring_policy_content.h"
#include "features/credit/presentation/credit_texts.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>

namespace {

// The adjacent literals are joined into one string, so the line breaks here don't show on the
// page, while the space at the end of each piece does: without it two words would run together.
// The range and the lowest and highest grade named here have to agree with the grade table of the
// first section.
const QString kIntro = QStringLiteral(
    "امتیاز اعتباری شما در Tessaro عددی بین ۰ تا ۹۰۰ است و درجه‌ای از E1 (پایین‌ترین) تا A3 (بالاترین) "
    "به "
    "آن "
    "تعلق "
    "می‌گیرد. این سند توضیح می‌دهد امتیاز چگونه افزایش یا کاهش می‌یابد. مقادیر عددی پیش‌فرض زیر "
    "ممکن "
    "است "
    "توسط "
    "مدیریت سامانه به‌روزرسانی شوند؛ منطق محاسبه ثابت می‌ماند.");

// The content of one card. sections() fills it by position, so the order of the fields matters:
// two neighbouring fields of the same type, such as paragraphs and points, could be swapped
// without a compile error. An empty field leaves its part out of the card. Each entry of rows
// holds the cells of one table row in the order of headers.
struct Section {
    QString title;
    QStringList paragraphs;
    QStringList points;
    QString tableTitle;
    QStringList headers;
    QList<QStringList> rows;
};

// Returns seven sections in display order. Their numbers aren't stored here but follow from the
// position in the list.
QList<Section> sections() {
    // Shared by the increase table and the decrease table, whose rows therefore need two cells
    // each, the event and its effect.
    const QStringList eventImpact = {QStringLiteral("رویداد"), QStringLiteral("تأثیر")};
    // The ten-day example is written out by hand, not computed: day 1 is free, days 2 to 7 cost 6
    // × 5 = 30, days 8 to 10 cost 3 × 15 = 45, together 75. The delay table before it gets its
    // rows from CreditScoringPolicyContent, so a change of the daily amounts there must be
    // repeated in the example's text and rows. The last two sections pass empty braces for the
    // table fields and so show no table.
    return {
        {QStringLiteral("بازه امتیاز و درجه اعتباری"),
         {QStringLiteral("امتیاز همیشه بین ۰ و ۹۰۰ نگه داشته می‌شود. با تغییر امتیاز، درجه شما "
                         "نیز "
                         "به‌صورت "
                         "خودکار "
                         "به‌روز می‌شود."),
          QStringLiteral(
              "کاربران تازه‌وارد با امتیاز پیش‌فرض ۵۵۰ (درجه B1) شروع "
              "می‌کنند.")},
         {},
         QStringLiteral("جدول درجه‌ها"),
         {QStringLiteral("بازه امتیاز"), QStringLiteral("درجه")},
         CreditScoringPolicyContent::gradeBandRows()},
        {QStringLiteral("چه زمانی امتیاز افزایش می‌یابد؟"),
         {QStringLiteral("افزایش امتیاز عمدتاً از پرداخت به‌موقع اقساط حاصل می‌شود. وقتی خریدار "
                         "در "
                         "برنامه "
                         "«اعلام "
                         "پرداخت» ثبت می‌کند، در صورت پذیرش به‌عنوان پرداخت به‌موقع، "
                         "امتیاز "
                         "اضافه "
                         "می‌شود.")},
         {QStringLiteral("افزایش فقط برای پرداخت به‌موقع اعمال می‌شود؛ پرداخت با تأخیر "
                         "امتیاز "
                         "مثبت "
                         "نمی‌گیرد."),
          QStringLiteral("در یک روز بیش از یک رویداد مثبت ممکن است رخ دهد، اما مجموع افزایش روزانه از سقف "
                         "تعیین‌شده فراتر نمی‌رود."),
          QStringLiteral("ارزیابی مثبت فروشنده یا خریدار درباره شما نیز می‌تواند امتیاز را افزایش دهد "
                         "(جزئیات "
                         "در "
                         "بخش "
                         "ارزیابی طرف مقابل).")},
         QStringLiteral("جدول افزایش امتیاز (پیش‌فرض)"),
         eventImpact,
         CreditScoringPolicyContent::increaseRows()},
        {QStringLiteral("تأخیر در پرداخت اقساط — کسر روزانه"),
         {QStringLiteral("اگر قسطی پس از سررسید پرداخت نشود، سامانه هر روز وضعیت معوق را بررسی می‌کند. روز "
                         "اول "
                         "پس "
                         "از "
                         "سررسید «مهلت» است و امتیازی کسر نمی‌شود."),
          QStringLiteral("از روز دوم به بعد، تا زمانی که قسط در وضعیت «در انتظار پرداخت» بماند، هر روز "
                         "یک‌بار "
                         "امتیاز "
                         "کسر می‌شود. میزان کسر بسته به تعداد روزهای تأخیر در همان "
                         "روز "
                         "تعیین "
                         "می‌شود.")},
         {QStringLiteral("اگر خریدار «اعلام پرداخت» ثبت کند و قسط در وضعیت «اعلام‌شده» قرار گیرد، کسر "
                         "امتیاز "
                         "تا "
                         "زمان "
                         "تأیید یا رد فروشنده متوقف می‌شود."),
          QStringLiteral("پس از تأیید پرداخت توسط فروشنده، قسط بسته شده و کسر روزانه متوقف "
                         "می‌شود."),
          QStringLiteral("اگر فروشنده اعلام پرداخت را رد کند، قسط دوباره «در انتظار» می‌شود و کسر "
                         "روزانه "
                         "از "
                         "اجرای "
                         "بعدی از سر گرفته می‌شود."),
          QStringLiteral(
              "برای هر قسط معوق، پیامک اطلاع‌رسانی تأخیر نیز ارسال "
              "می‌شود.")},
         QStringLiteral("جدول کسر تأخیر (هر روز، پیش‌فرض)"),
         {QStringLiteral("روزهای تأخیر"), QStringLiteral("کسر روزانه (امتیاز)")},
         CreditScoringPolicyContent::delayDeductionRows()},
        {QStringLiteral("مثال: تأخیر ۱۰ روزه یک قسط"),
         {QStringLiteral("فرض کنید یک قسط ۱۰ روز پس از سررسید هنوز پرداخت نشده باشد:")},
         {QStringLiteral("در این مثال مجموع کسر حدود ۷۵ امتیاز است. هر روز اضافی در بازه ۸ تا ۳۰ روز، ۱۵ امتیاز دیگر "
                         "کسر می‌کند.")},
         QStringLiteral("تفکیک روزانه"),
         {QStringLiteral("روز"), QStringLiteral("تأخیر"), QStringLiteral("کسر آن روز"), QStringLiteral("جمع تجمعی")},
         {{QStringLiteral("۱"), QStringLiteral("۱ روز (مهلت)"), QStringLiteral("۰"), QStringLiteral("۰")},
          {QStringLiteral("۲–۷"), QStringLiteral("۲ تا ۷"), QStringLiteral("−۵ در هر روز"), QStringLiteral("−۳۰")},
          {QStringLiteral("۸–۱۰"), QStringLiteral("۸ تا ۱۰"), QStringLiteral("−۱۵ در هر روز"), QStringLiteral("−۷۵")}}},
        {QStringLiteral("ارزیابی طرف مقابل (نظر فروشنده / خریدار)"),
         {QStringLiteral("فروشنده می‌تواند درباره خریدار و خریدار درباره فروشنده سؤالات اعتبارسنجی پاسخ "
                         "دهد "
                         "(مثلاً "
                         "از "
                         "صفحه جزئیات مشتری یا پس از تعامل روی قسط)."),
          QStringLiteral("پاسخ‌های مثبت (مانند «بله»، «خوب»، «عالی») و پاسخ‌های منفی (مانند «خیر»، "
                         "«بد»، "
                         "«ضعیف») "
                         "با "
                         "وزن سؤالات ترکیب می‌شوند و یک تغییر امتیاز بین حدود −۱۰ تا +۱۰ برای طرف "
                         "مورد "
                         "ارزیابی "
                         "ایجاد "
                         "می‌کنند.")},
         {QStringLiteral(
              "برای هر قسط مشخص، معمولاً فقط یک‌بار می‌توان نظر ثبت "
              "کرد."),
          QStringLiteral("ارزیابی جایگزین پرداخت به‌موقع نیست؛ هر دو مستقل در "
                         "امتیاز "
                         "اثر "
                         "دارند.")},
         QStringLiteral("خلاصه کاهش امتیاز (پیش‌فرض)"),
         eventImpact,
         CreditScoringPolicyContent::decreaseRows()},
        {QStringLiteral("گزارش اعتباری و شفافیت"),
         {QStringLiteral("تغییرات امتیاز در «رویدادهای اخیر» صفحه اعتبار و در گزارش PDF اعتباری نمایش داده "
                         "می‌شود "
                         "(شامل پرداخت به‌موقع، تأخیر، و ارزیابی طرف مقابل)."),
          QStringLiteral("استعلام امتیاز توسط فروشنده از کیف پول هزینه دارد و خودِ استعلام امتیاز طرف مقابل را تغییر "
                         "نمی‌دهد.")},
         {},
         {},
         {},
         {}},
        {QStringLiteral("نکات مهم"),
         {},
         {QStringLiteral("امتیاز حداقل ۰ و حداکثر ۹۰۰ است؛ کسر یا افزایش از این بازه خارج "
                         "نمی‌شود."),
          QStringLiteral("اعداد جدول‌های این صفحه پیش‌فرض سامانه هستند و ممکن است توسط مدیریت "
                         "به‌روزرسانی "
                         "شوند؛ "
                         "منطق "
                         "مهلت، کسر روزانه و سقف افزایش روزانه ثابت است."),
          QStringLiteral("برای بهبود امتیاز: اقساط را به‌موقع بپردازید، اعلام پرداخت را به‌هنگام ثبت "
                         "کنید، "
                         "و "
                         "از "
                         "تأخیرهای طولانی‌مدت خودداری کنید."),
          QStringLiteral("در صورت اختلاف در مبلغ یا وضعیت قسط، ابتدا با طرف مقابل هماهنگ کنید؛ امتیاز بر اساس وضعیت "
                         "ثبت‌شده در سامانه محاسبه می‌شود.")},
         {},
         {},
         {}},
    };
}

QColor primary() { return QColor::fromRgba(AppPalette::primary); }

// The intro, the section paragraphs and the text of the points all come from here, so a change of
// style reaches all three.
StyledText *creditScoringPolicyParagraph(const QString &text) {
    auto *label = new StyledText(text, kitTextStyle(14, 400, kitMainTextColor(), 1.7));
    label->setMaxLines(0);
    return label;
}

// A small filled shape (the number badge's square or a point's dot).
class Mark : public QWidget {
public:
    // The text decides more than the caption: a mark without it is a mere bullet and is hidden
    // from assistive tools as decorative, while one with it needs a role and an accessible name,
    // which the caller has to set.
    Mark(int side, bool round, const QString &text = {}) : m_round(round), m_text(text) {
        setFixedSize(side, side);
        if (text.isEmpty()) KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = primary();
        // A mark with text gets a 12 % wash so that the caption, drawn in the full colour, stands
        // out from it; a bullet keeps the solid colour. primary() returns a copy, so the change of
        // alpha stays local.
        if (!m_text.isEmpty()) fill.setAlphaF(0.12);
        // Without an outline the fill alone makes the shape, and it reaches the edges of the
        // widget.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (m_round)
            p.drawEllipse(QRectF(rect()));
        else
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        if (m_text.isEmpty()) return;
        // Starts from the widget's own font so that the family is kept and only size and weight
        // change.
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        // The pen was switched off for the shape, and QPainter draws no text without one, so it
        // has to be set again here.
        p.setPen(primary());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    bool m_round;
    QString m_text;
};

// A table of equal columns with thin grey lines around and between every cell; the header
// row in bold primary blue on a light blue wash; every cell aligned to the right.
QWidget *policyTable(const QStringList &headers, const QList<QStringList> &rows) {
    // The grid lines aren't drawn. The table's own background is grey, and it shows through the 1
    // pixel margin and the 1 pixel spacing between the cells. This works only while every cell
    // fills its own background.
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("policyTable"));
    // A plain QWidget child doesn't paint its palette's Window colour by itself; without this flag
    // the lines would vanish.
    table->setAutoFillBackground(true);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFFE5E7EB));
    table->setPalette(palette);
    auto *grid = new QGridLayout(table);
    // These two values are the line widths, the margin for the outer frame and the spacing for the
    // inner lines. Keep them equal for a uniform grid.
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);
    const QColor wash = QColor::fromRgba(0xFFEAF1FB);
    // Wraps the label in a box that fills the whole grid cell, so the background also covers the
    // padding and the spare height beside a taller neighbour.
    auto cell = [](const QString &text, const TextStyle &style, const QColor &background) {
        auto *box = new QWidget;
        box->setAutoFillBackground(true);
        QPalette p = box->palette();
        p.setColor(QPalette::Window, background);
        box->setPalette(p);
        auto *label = new StyledText(text, style);
        label->setObjectName(QStringLiteral("policyCell"));
        label->setMaxLines(0);
        // In a right-to-left layout Qt mirrors AlignRight to the left. AlignAbsolute turns that
        // off, so the text stays on the right in either direction.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(10, 8, 10, 8);
        l->addWidget(label);
        return box;
    };
    for (int c = 0; c < headers.size(); ++c) {
        grid->addWidget(cell(headers.at(c), kitTextStyle(13, 700, primary()), wash), 0, c);
        // The same stretch for every column shares the width evenly instead of by the length of
        // the text.
        grid->setColumnStretch(c, 1);
    }
    // Row r goes to grid row r + 1 because the header takes row 0. The number of headers sets the
    // number of columns: value(c) yields an empty string for a missing cell, so a row of three
    // cells under four headers still gets a blank white fourth one instead of a grey gap, and
    // cells beyond the headers are dropped.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < headers.size(); ++c)
            grid->addWidget(cell(rows.at(r).value(c), kitTextStyle(13, 400, kitMainTextColor()), Qt::white), r + 1, c);
    // Counts the data rows without the header: the ten-day example gives 3.
    table->setProperty("rowCount", int(rows.size()));
    return table;
}

// Puts the parts in a fixed order: badge and title, paragraphs, points, then the table. The number
// must be the section's place counted from 1, since it appears in the badge and in the card's
// object name.
QWidget *creditScoringPolicySectionCard(int number, const Section &section) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *badge = new Mark(28, false, formatPersianInt(number));
    // Mark sets no role when it has text, so the number is made readable for assistive tools here.
    KitAccessibility::setRole(badge, QAccessible::StaticText);
    badge->setAccessibleName(formatPersianInt(number));
    head->addWidget(badge);
    auto *title = new StyledText(section.title, kitTextStyle(16, 700, kitMainTextColor()));
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setMaxLines(0);
    head->addWidget(title, 1);
    column->addLayout(head);
    // Empty lists add no widgets, so a section without paragraphs goes straight from its title to
    // the points.
    for (const QString &text : section.paragraphs) column->addWidget(creditScoringPolicyParagraph(text));
    for (const QString &text : section.points) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Aligned to the top so that the dot stays beside the beginning of a text that wraps;
        // centred, it would slide down as the text grows. The stretch on the paragraph gives it
        // the rest of the width.
        row->addWidget(new Mark(6, true), 0, Qt::AlignTop);
        row->addWidget(creditScoringPolicyParagraph(text), 1);
        column->addLayout(row);
    }
    // The table needs both a title and headers. The rows aren't tested, so a section with these
    // two but no rows would show a table of headers alone.
    if (!section.tableTitle.isEmpty() && !section.headers.isEmpty()) {
        auto *tableTitle = new StyledText(section.tableTitle, kitTextStyle(14, 700, kitMainTextColor()));
        tableTitle->setObjectName(QStringLiteral("tableTitle"));
        column->addWidget(tableTitle);
        column->addWidget(policyTable(section.headers, section.rows));
    }
    // The padding of 18 comes from the card, which is why the content's own layout has no margins.
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), 20);
    // Uses QString::number, so the object name has Latin digits, such as "policySection-3", while
    // the badge shows the number as formatPersianInt writes it.
    card->setObjectName(QStringLiteral("policySection-") + QString::number(number));
    return card;
}

// Follows the layout of the section cards, with the same padding and corner value, but carries no
// number. Its title is the same text as the one in the app bar.
QWidget *creditScoringPolicyHeaderCard() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new StyledText(CreditTexts::policyTitle, kitTextStyle(18, 700, kitMainTextColor())));
    column->addWidget(
        new StyledText(CreditTexts::policyRevisedPrefix + CreditTexts::policyDate, kitTextStyle(12, 500, primary())));
    column->addWidget(creditScoringPolicyParagraph(kIntro));
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), 20);
    card->setObjectName(QStringLiteral("policyHeader"));
    return card;
}

} // namespace

CreditScoringPolicyScreen::CreditScoringPolicyScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CreditScoringPolicyScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(CreditTexts::policyTitle);
    // The app bar is added to the outer layout, not to the page's column, so it stays apart from
    // the cards. The page gets the only stretch and with it the remaining height.
    layout->addWidget(new GlassAppBar(bar));
    auto *page = new ResponsivePageBody;
    page->setObjectName(QStringLiteral("policyBody"));
    QVBoxLayout *column = page->column();
    column->setSpacing(14);
    column->addWidget(creditScoringPolicyHeaderCard());
    // Held in a local because sections() builds the whole list anew on each call; calling it
    // inside the loop would repeat that for every card.
    const QList<Section> all = sections();
    // Numbering starts at 1. Inserting or moving a section renumbers the ones after it, along with
    // their object names.
    for (int i = 0; i < all.size(); ++i) column->addWidget(creditScoringPolicySectionCard(i + 1, all.at(i)));
    auto *footer = new StyledText(CreditTexts::policyFooter, kitTextStyle(12, 400, kitSecondaryTextColor()));
    footer->setObjectName(QStringLiteral("policyFooter"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    // Takes up the spare height at the end, so that on a tall window the cards keep their natural
    // height and stay together at the top.
    column->addStretch(1);
    layout->addWidget(page, 1);
}
