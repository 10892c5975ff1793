#include "import_kit.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include "core/account/account_providers.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/seller/presentation/product_texts.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/screens/product_catalog_screen.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/styled_text.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

using namespace importtest;

namespace {

const QString kProducts = QStringLiteral("/api/v1/sync/products");

// A catalogue server that keeps what is added; a name "poor" is refused for balance (402),
// a name "bad" with a server error.
struct CatalogFixture {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    StandInServer server;
    std::shared_ptr<HttpClient> http;
    ProviderContainer container;
    // What GET lists: seeded products first, then those accepted by POST.
    QList<QJsonObject> products;
    // Shared by seeding and POST, so the ids stay distinct.
    qint64 nextId = 1;
    Window ui;
    // Answers file dialogs while the fixture lives; with no path set, it plays a user who
    // cancelled.
    ScriptedFilePicker picker;
    TempFiles files;
    // Null until open() creates it.
    ProductCatalogScreen *screen = nullptr;

    CatalogFixture() {
        if (!server.listen()) qFatal("the stand-in server did not start");
        http = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
        std::shared_ptr<HttpClient> client = http;
        container.overrideWith(remoteProductRepoProvider,
                               [client](Ref &) { return std::make_shared<RemoteProductRepository>(client); });
        // The account is given directly as "S", so these tests need no account store.
        container.overrideWith(activeAccountHashProvider,
                               [](Ref &) { return std::optional<QString>(QStringLiteral("S")); });
        server.on("GET", kProducts, [this](const RecordedRequest &) {
            QJsonArray list;
            for (const QJsonObject &p : std::as_const(products)) list.append(p);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("products"), list}});
        });
        // The refusals return before anything is stored, so a refused name changes neither the
        // list nor the next id.
        server.on("POST", kProducts, [this](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            const QString name = body.value(QStringLiteral("name")).toString();
            if (name == QLatin1String("poor"))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("balance")}}, 402);
            // A status other than 402, which lets the import test tell a row that is skipped from
            // one that ends the run.
            if (name == QLatin1String("bad"))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("boom")}}, 422);
            QJsonObject product = body;
            product.insert(QStringLiteral("id"), double(nextId++));
            products.append(product);
            return ScriptedResponse::json(product, 201);
        });
    }
    // Deletes the screen while its container and parent window still exist; they are members and
    // go after this body.
    ~CatalogFixture() { delete screen; }

    // Seeds have to be in the server's list before the screen exists, since the screen loads the
    // list on its own.
    void open(QList<QJsonObject> seeded = {}) {
        for (QJsonObject p : seeded) {
            p.insert(QStringLiteral("id"), double(nextId++));
            products.append(p);
        }
        screen = new ProductCatalogScreen(&container, &ui.window);
        screen->resize(ui.window.size());
        screen->show();
        // Waits for the request first. Checked alone, the missing loading widget could also mean
        // that loading had not begun.
        QVERIFY(processEventsUntil([this] { return server.countOf(kProducts, "GET") > 0; }));
        QVERIFY(processEventsUntil(
            [this] { return screen->findChild<QWidget *>(QStringLiteral("product-loading")) == nullptr; }));
    }
    static QJsonObject product(const QString &name, const QString &description = {}) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("description"), description}};
    }
    int creates() const { return server.countOf(kProducts, "POST"); }
    // Runs the import and answers its cost confirmation when one comes.
    void import(bool expectConfirm = true) {
        // The import runs up to its dialog and waits there. Awaiting it before answering would
        // never finish, as nothing else would press the button.
        QCoro::Task<void> run = screen->importCsv();
        if (expectConfirm)
            QVERIFY(
                ui.answerConfirm(QStringLiteral("product-import-run"), true, QStringLiteral("product-import-cancel")));
        awaitTask(std::move(run), 20000);
    }
    // Waits for the list to show the catalogue as the server now has it.
    bool listed(int count) {
        // False when the wait ends without the list reaching that count, so callers wrap it in
        // QVERIFY.
        return processEventsUntil([&] { return screen->shownProductNames().size() == count; });
    }
};

// Builds expected rows from UTF-8 literals, which is what allows Persian names in the table.
QList<ProductCsvRow> rowsOf(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    QList<ProductCsvRow> out;
    for (const auto &[name, description] : pairs) out.append({QString::fromUtf8(name), QString::fromUtf8(description)});
    return out;
}

} // namespace

class ProductCatalogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvRowsFollowTheHeader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<ProductCsvRow>>("rows");
        QTest::newRow("name and description header") << "name,description\nRice,White" << rowsOf({{"Rice", "White"}});
        // The byte order mark, capitals and underscore must not hide the header, and CRLF line
        // ends must leave nothing in the cells.
        QTest::newRow("punctuation in the header") << "\xEF\xBB\xBFProduct_Name,Desc\r\nRice,White\r\n"
                                                   << rowsOf({{"Rice", "White"}});
        // These Persian words are not taken as a header, so both lines become products.
        QTest::newRow("Persian first line is data")
            << "نام,توضیحات\nبرنج,سفید" << rowsOf({{"نام", "توضیحات"}, {"برنج", "سفید"}});
        // The header decides the columns: "title" supplies the name and the leading code 7 is
        // dropped.
        QTest::newRow("name column not first, description column")
            << "code,title,description\n7,Tea,Green" << rowsOf({{"Tea", "Green"}});
        QTest::newRow("name column not first, no description column") << "code,title\n7,Tea" << rowsOf({{"Tea", ""}});
        // Of five lines two survive: the empty line, the row without a name and the row whose name
        // is the header word "NAME" are dropped.
        QTest::newRow("one cell, empty lines, empty names and header words")
            << "Salt\n\n,orphan\nNAME,x\nSugar,Sweet" << rowsOf({{"Salt", ""}, {"Sugar", "Sweet"}});
        QTest::newRow("quoted commas") << "\"Rice, long\",\"White, 10kg\"" << rowsOf({{"Rice, long", "White, 10kg"}});
        // A line break inside quotes does not end the row. The description keeps it, while in a
        // name it becomes one space: "Green\r\ntea" gives "Green tea".
        QTest::newRow("a quoted cell runs over lines")
            << "name,description\n\"Tea\",\"Strong\nblack\"\nCoffee,x\n\"Green\r\ntea\",y"
            << rowsOf({{"Tea", "Strong\nblack"}, {"Coffee", "x"}, {"Green tea", "y"}});
        // A quote in the middle of a cell is plain text. Read as an opening quote, it would
        // swallow the comma, the line end and the Radio row.
        QTest::newRow("an inch mark inside a name")
            << "name,description\nTV 32\" black,x\nRadio,y" << rowsOf({{"TV 32\" black", "x"}, {"Radio", "y"}});
    }
    void csvRowsFollowTheHeader() {
        QFETCH(QString, text);
        QFETCH(QList<ProductCsvRow>, rows);
        QCOMPARE(ProductCatalogScreen::parseCsvRows(text), rows);
    }

    void longCellsAreCut() {
        const QString name(200, QLatin1Char('n'));
        const QString description(600, QLatin1Char('d'));
        // There is no header here, so this one line is data: the name goes from 200 to 128
        // characters and the description from 600 to 512.
        const QList<ProductCsvRow> rows = ProductCatalogScreen::parseCsvRows(name + QLatin1Char(',') + description);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name.size(), 128);
        QCOMPARE(rows.first().description.size(), 512);
    }

    void importCreatesEachRowAfterTheCostIsConfirmed() {
        CatalogFixture f;
        f.open();
        QCOMPARE(f.screen->listNotice(), ProductTexts::empty);
        f.picker.path =
            f.files.write(QStringLiteral("products.csv"), QByteArrayLiteral("name,description\nRice,White"));
        f.import();
        // The file has two lines, but the header is not a product, so one post is expected.
        QCOMPARE(f.creates(), 1);
        QCOMPARE(f.server.requestsTo(kProducts, "POST").first().json().toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Rice")},
                              {QStringLiteral("description"), QStringLiteral("White")}}));
        QCOMPARE(f.ui.snackMessages(), QStringList{QStringLiteral("۱ کالا وارد شد")});
        QVERIFY(f.listed(1));
        QCOMPARE(f.screen->shownProductNames(), QStringList{QStringLiteral("Rice")});
    }

    void importShowsCountAndCost() {
        CatalogFixture f;
        f.open();
        f.picker.path = f.files.write(QStringLiteral("p.csv"), QByteArrayLiteral("A\nB\nC\n"));
        // Started by hand instead of through import(), because the dialog's text has to be read
        // before it is answered.
        QCoro::Task<void> run = f.screen->importCsv();
        QVERIFY(processEventsUntil([&] { return f.ui.top() != nullptr; }));
        // Three rows at 0.05 each cost 0.15, written in Persian digits. Twenty rows cost exactly
        // 1, shown below without a fraction.
        const QString message = ProductTexts::importConfirmMessage.arg(QStringLiteral("۳")).arg(QStringLiteral("۰٫۱۵"));
        QStringList texts;
        for (const StyledText *text : f.ui.top()->content()->findChildren<StyledText *>()) texts << text->text();
        QVERIFY2(texts.contains(message), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(ProductCatalogScreen::importCost(3), QStringLiteral("۰٫۱۵"));
        QCOMPARE(ProductCatalogScreen::importCost(20), QStringLiteral("۱"));
        // Answers no; the import must then end by itself, post nothing and clear its importing
        // flag.
        QVERIFY(
            f.ui.answerConfirm(QStringLiteral("product-import-run"), false, QStringLiteral("product-import-cancel")));
        awaitTask(std::move(run));
        QCOMPARE(f.creates(), 0);
        QVERIFY(!f.screen->isImporting());
    }

    void importStopsAtTheFirstRefusalForBalance() {
        CatalogFixture f;
        f.open();
        f.picker.path = f.files.write(QStringLiteral("p.csv"), QByteArrayLiteral("A\nbad\nC\npoor\nE\n"));
        f.import();
        // "bad" is skipped, "poor" ends the run: E is never sent.
        QCOMPARE(f.creates(), 4);
        const QList<SnackBarData> bars = f.ui.snackBars();
        QCOMPARE(bars.size(), 1);
        // Two rows were created, A and C. The three failures are bad, poor and E, so a row that
        // was never sent counts as failed too.
        QCOMPARE(bars.first().message,
                 QStringLiteral(
                     "۲ کالا وارد شد، ۳ ناموفق — موجودی کیف‌پول کافی نیست"));
    }

    void oversizedOrUndecodableFilesCreateNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("snack");
        // 1048577 is 1024 × 1024 + 1, a single byte over one MiB.
        QTest::newRow("over one MiB") << QByteArray() << qint64(1048577) << ProductTexts::fileTooLarge;
        // The byte E9 opens a three-byte sequence in UTF-8, but a line end follows it, so decoding
        // has to fail. Size 0 tells the test to write the content as given.
        QTest::newRow("not UTF-8") << QByteArray("Rice,caf\xe9\n") << qint64(0)
                                   << ProductTexts::saveFailed + QStringLiteral(": ") + ProductTexts::notUtf8;
    }
    void oversizedOrUndecodableFilesCreateNothing() {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(QString, snack);
        CatalogFixture f;
        f.open();
        f.picker.path =
            size > 0 ? f.files.sized(QStringLiteral("big.csv"), size) : f.files.write(QStringLiteral("x.csv"), content);
        // The file is refused before any cost is asked, so waiting for a confirmation here would
        // fail the test.
        f.import(false);
        QCOMPARE(f.creates(), 0);
        QCOMPARE(f.ui.snackMessages(), QStringList{snack});
        QVERIFY(!f.screen->isImporting());
    }

    void blankNameSendsNothing() {
        CatalogFixture f;
        f.open();
        // Spaces alone count as no name, so the check has to come after trimming.
        f.screen->nameField()->setText(QStringLiteral("   "));
        awaitTask(f.screen->addProduct());
        QCOMPARE(f.creates(), 0);
        QCOMPARE(f.ui.snackMessages(), QStringList{ProductTexts::nameRequired});
    }

    void addShowsEveryProductAndKeepsTheSearchText() {
        CatalogFixture f;
        // Both seeds are listed before the search starts, so a shorter list later is the filter's
        // doing.
        f.open({f.product(QStringLiteral("Tea"), QStringLiteral("green leaves")), f.product(QStringLiteral("Rice"))});
        QVERIFY(f.listed(2));
        // The description is searched too.
        f.screen->searchField()->lineEdit()->setText(QStringLiteral("LEAVES"));
        QCOMPARE(f.screen->shownProductNames(), QStringList{QStringLiteral("Tea")});
        f.screen->searchField()->lineEdit()->setText(QStringLiteral("zzz"));
        QCOMPARE(f.screen->listNotice(), ProductTexts::noMatch);

        f.screen->nameField()->setText(QStringLiteral(" Salt "));
        f.screen->descriptionField()->setText(QStringLiteral("fine"));
        // Pressing done twice while the add runs creates one product.
        QCoro::Task<void> first = f.screen->addProduct();
        // Both calls start before either is awaited; awaited one after the other, the second would
        // find the first already finished.
        QCoro::Task<void> second = f.screen->addProduct();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(f.creates(), 1);
        QCOMPARE(
            f.server.requestsTo(kProducts, "POST").first().json().toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("Salt"));
        QCOMPARE(f.ui.snackMessages(), QStringList{ProductTexts::added});
        QVERIFY(f.listed(3));
        // After an add the filter is cleared, so all three products show, while the search box
        // still reads "zzz". The query and the text in the box are therefore separate states.
        QCOMPARE(f.screen->query(), QString());
        QCOMPARE(f.screen->searchField()->text(), QStringLiteral("zzz"));
        QCOMPARE(f.screen->nameField()->text(), QString());
    }

    void refusedAddKeepsTheFields() {
        CatalogFixture f;
        f.open();
        f.screen->nameField()->setText(QStringLiteral("poor"));
        awaitTask(f.screen->addProduct());
        // Read as full records, not just messages, because the background colour is checked too.
        // Reading hides each bar, so this can be done once.
        const QList<SnackBarData> bars = f.ui.snackBars();
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first().message, ProductTexts::insufficientBalance);
        QCOMPARE(bars.first().background, std::optional<QColor>(QColor::fromRgba(0xFFE74C3C)));
        // The name stays for another try, and the adding flag must be cleared so that a later add
        // is not ignored.
        QCOMPARE(f.screen->nameField()->text(), QStringLiteral("poor"));
        QVERIFY(!f.screen->isAdding());
    }
};

TESSARO_TEST(ProductCatalogTest)
#include "product_catalog_test.moc"
