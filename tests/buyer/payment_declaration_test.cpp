#include "buyer_kit.h"

#include "core/errors/error_messages.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/payment_declaration_state.h"
#include "features/buyer/presentation/screens/payment_declaration_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/payment_proof_picker.h"

#include "core/async/detached.h"
#include "shared/widgets/glass_buttons.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace buyertest;
using Kind = PaymentDeclarationOutcome::Kind;

namespace {

const QString kDeclarationPath = QStringLiteral("/api/v1/credit/payment-declaration");
const QString kDue = QStringLiteral("2024-03-25T08:00:00Z");

class FakeImagePicker final : public ImagePicker {
public:
    FakeImagePicker() { ImagePicker::setInstance(this); }
    ~FakeImagePicker() override { ImagePicker::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> pickImage(QWidget *, int, int) override {
        co_return std::optional<QString>(answer);
    }
    std::optional<QString> answer;
};

struct DeclarationFixture : BuyerKit {
    int declarationStatus = 200;
    std::unique_ptr<PaymentDeclarationScreen> screen;
    int closes = 0;
    QStringList replaced;

    DeclarationFixture() {
        server.on("POST", kDeclarationPath, [this](const RecordedRequest &) {
            if (declarationStatus != 200)
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("server down")}},
                                              declarationStatus);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        });
        relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه آلفا")),
                               sellerRelation(QStringLiteral("S2"), QStringLiteral("فروشگاه بتا"))};
    }
    ~DeclarationFixture() { screen.reset(); }

    void open() {
        PaymentDeclarationScreen::Options o;
        o.close = [this] { ++closes; };
        o.replace = [this](const QString &location, const QVariant &) { replaced.append(location); };
        screen = std::make_unique<PaymentDeclarationScreen>(&container, o);
        screen->resize(420, 900);
        screen->show();
    }
    PaymentDeclarationNotifier *form() const { return screen->notifier(); }
    static BuyerSellerEntry seller(const QString &hash, const QString &name) {
        return BuyerSellerEntry{hash, hash, name, QString()};
    }
    // The seller with its installments read, and the rest of a valid form.
    void fillFor(const QString &hash) {
        form()->chooseSeller(seller(hash, QStringLiteral("فروشگاه")));
        form()->setBank(QStringLiteral("mellat"));
        form()->setAmountText(QStringLiteral("۱٬۵۰۰"));
    }
    bool installmentsRead(const QString &hash) {
        return processEventsUntil([&] {
            const auto value = container.read(buyerSellerInstallmentsProvider(hash));
            return value.hasValue() && !value.isLoading();
        });
    }
    PaymentDeclarationOutcome submit() { return awaitTask(form()->submit()); }
    // Transaction 12 of seller "S" with one installment of `rials`, pulled into the ledger.
    bool sellerHasInstallment(qint64 rials) {
        ledger = QJsonArray{sale(12, QStringLiteral("S"), QJsonArray{installment(1, rials, kDue)})};
        return pullLedger() == 1;
    }
    // The first of the seller's installments, once they are read.
    bool chooseFirstInstallment() {
        if (!installmentsRead(QStringLiteral("S"))) return false;
        form()->chooseInstallment(
            container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value()->first());
        return true;
    }
    QList<RecordedRequest> declarations() const { return server.requestsTo(kDeclarationPath, "POST"); }
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
};

QByteArray pngBytes() {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The buyer's payment declaration.
class PaymentDeclarationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    void aSellerWithoutInstallmentsIsDeclaredOnly() {
        DeclarationFixture f;
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<QWidget *>(QStringLiteral("declarationNoInstallments")) != nullptr; }));
        f.form()->setReference(QStringLiteral("  "));
        f.form()->setDescription(QStringLiteral(" برای خرید "));

        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return f.closes == 1; }));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QCOMPARE(f.declarations().size(), 1);
        // The keys in their order; a blank reference leaves its key out.
        const QByteArray raw = f.declarations().first().body;
        QStringList keys;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("\"([a-z_]+)\":")).globalMatch(QString::fromUtf8(raw));
        while (it.hasNext()) keys.append(it.next().captured(1));
        QCOMPARE(keys, (QStringList{QStringLiteral("seller_hash"), QStringLiteral("amount_rials"),
                                    QStringLiteral("payment_type"), QStringLiteral("bank_code"),
                                    QStringLiteral("description"), QStringLiteral("notify_seller")}));
        const QJsonObject body = f.declarations().first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("seller_hash")).toString(), QStringLiteral("S"));
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 15000);
        QCOMPARE(body.value(QStringLiteral("payment_type")).toString(), QStringLiteral("cash"));
        QCOMPARE(body.value(QStringLiteral("bank_code")).toString(), QStringLiteral("mellat"));
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("برای خرید"));
        QCOMPARE(body.value(QStringLiteral("notify_seller")).toBool(), true);
        QCOMPARE(f.snack(), BuyerTexts::declared);
        QVERIFY(f.replaced.isEmpty());
    }

    void anInstallmentIsRecordedThenDeclared() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(2504));
        f.open();
        f.fillFor(QStringLiteral("S"));
        f.form()->setType(1);
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        QVERIFY(processEventsUntil([&] { return f.screen->installmentRows().size() == 1; }));

        // Without a choice the known installment is demanded.
        PaymentDeclarationOutcome stopped = f.submit();
        QCOMPARE(stopped.kind, Kind::stopped);
        QCOMPARE(stopped.message, BuyerTexts::pickInstallment);

        const InstallmentWithTransaction row =
            f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value()->first();
        QCOMPARE(row.installment.serverInstallmentId.value_or(0), 0);
        f.form()->chooseInstallment(row);
        // 250.4 Toman fills 250; the ledger payment keeps the installment's own amount.
        QCOMPARE(f.form()->state().amountText, QStringLiteral("250"));

        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return !f.replaced.isEmpty(); }));
        QCOMPARE(f.replaced.first().section(QLatin1Char('?'), 0, 0), QStringLiteral("/buyer/transaction/12"));
        const QList<RecordedRequest> payments = f.server.requestsTo(kPaymentPath, "POST");
        QCOMPARE(payments.size(), 1);
        const QJsonObject payment = payments.first().json().toObject();
        QCOMPARE(payment.value(QStringLiteral("payment_method")).toString(), QStringLiteral("card_to_card"));
        QCOMPARE(payment.value(QStringLiteral("amount_rials")).toInteger(), 2504);
        QCOMPARE(payment.value(QStringLiteral("bank_code")).toString(), QStringLiteral("mellat"));
        // The ledger first, then the declaration.
        QStringList order;
        for (const RecordedRequest &r : f.server.requests())
            if (r.method == "POST" && (r.path == kPaymentPath || r.path == kDeclarationPath)) order.append(r.path);
        QCOMPARE(order, (QStringList{kPaymentPath, kDeclarationPath}));
        const QJsonObject declared = f.declarations().first().json().toObject();
        QCOMPARE(declared.value(QStringLiteral("transaction_id")).toInteger(), 12);
        QVERIFY(!declared.contains(QStringLiteral("installment_id")));
        QCOMPARE(declared.value(QStringLiteral("amount_rials")).toInteger(), 2500);
        QCOMPARE(declared.value(QStringLiteral("payment_type")).toString(), QStringLiteral("card"));
        QCOMPARE(f.snack(), BuyerTexts::declared);
        QCOMPARE(f.closes, 0);
    }

    // Every seller's first sale has local id 1: the payment declared on seller S2's
    // installment is recorded on S2's sale on the ledger, and S's sale stays unpaid.
    void aDeclarationRecordsOnTheChosenSellersSale() {
        DeclarationFixture f;
        f.ledger = QJsonArray{sale(1, QStringLiteral("S"), QJsonArray{installment(1, 10000, kDue)}),
                              sale(1, QStringLiteral("S2"), QJsonArray{installment(1, 20000, kDue)})};
        QCOMPARE(f.pullLedger(), 2);
        f.open();
        f.fillFor(QStringLiteral("S2"));
        QVERIFY(f.installmentsRead(QStringLiteral("S2")));
        const auto rows = f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S2"))).value();
        QCOMPARE(rows->size(), 1);
        f.form()->chooseInstallment(rows->first());
        QCOMPARE(f.submit().kind, Kind::openTransaction);

        const QList<RecordedRequest> recorded = f.server.requestsTo(kPaymentPath, "POST");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().json().toObject().value(QStringLiteral("counterparty_hash")).toString(),
                 QStringLiteral("S2"));
        QCOMPARE(recorded.first().json().toObject().value(QStringLiteral("amount_rials")).toInteger(), 20000);
        QHash<QString, QString> statusBySeller;
        for (const QJsonValue &entry : std::as_const(f.ledger)) {
            const QJsonObject o = entry.toObject();
            statusBySeller.insert(o.value(QStringLiteral("seller_hash")).toString(),
                                  o.value(QStringLiteral("installments"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("status"))
                                      .toString());
        }
        QCOMPARE(statusBySeller.value(QStringLiteral("S2")), QStringLiteral("declared"));
        QVERIFY(statusBySeller.value(QStringLiteral("S")) != QLatin1String("declared"));
    }

    void aFailedDeclarationIsNeverASuccess() {
        DeclarationFixture f;
        f.declarationStatus = 500;
        f.open();
        f.fillFor(QStringLiteral("S"));
        f.form()->setReference(QStringLiteral("R-9"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        const PaymentDeclarationState typed = f.form()->state();
        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return !f.declarations().isEmpty() && !f.form()->state().submitting; }));
        QVERIFY(processEventsUntil([&] { return !f.snack().isEmpty(); }));
        QVERIFY(f.snack() != BuyerTexts::declared);
        QCOMPARE(f.closes, 0);
        QVERIFY(f.replaced.isEmpty());
        // Everything typed stays for another try.
        QCOMPARE(f.form()->state().amountText, typed.amountText);
        QCOMPARE(f.form()->state().reference, QStringLiteral("R-9"));
        QCOMPARE(f.form()->state().seller, typed.seller);
        QCOMPARE(f.form()->state().bankCode, typed.bankCode);
        QVERIFY(f.screen->submitButton()->isEnabled());
    }

    void aRetryAfterTheLedgerPaymentDeclaresOnly() {
        DeclarationFixture f;
        f.declarationStatus = 503;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        PaymentDeclarationOutcome failed = f.submit();
        QCOMPARE(failed.kind, Kind::failed);
        QCOMPARE(failed.message, BuyerTexts::recordedNotDeclared);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        f.declarationStatus = 200;
        PaymentDeclarationOutcome done = f.submit();
        QCOMPARE(done.kind, Kind::openTransaction);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.declarations().last().json().toObject().value(QStringLiteral("transaction_id")).toInteger(), 12);
    }

    void installmentsStillLoadingAreNotDemanded() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).isLoading());
        const PaymentDeclarationOutcome outcome = f.submit();
        QCOMPARE(outcome.kind, Kind::closed);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QVERIFY(!f.declarations().first().json().toObject().contains(QStringLiteral("transaction_id")));
    }

    void missingChoicesStopBeforeAnyRequest_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("withSeller");
        QTest::addColumn<bool>("withBank");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank amount") << QStringLiteral(" ") << true << true << BuyerTexts::required << QString();
        QTest::newRow("zero amount") << QStringLiteral("۰") << true << true << BuyerTexts::amountPositive << QString();
        QTest::newRow("no seller") << QStringLiteral("10") << false << true << QString() << BuyerTexts::pickSeller;
        QTest::newRow("no bank, even for cash")
            << QStringLiteral("10") << true << false << QString() << BuyerTexts::pickBank;
    }
    void missingChoicesStopBeforeAnyRequest() {
        QFETCH(QString, amount);
        QFETCH(bool, withSeller);
        QFETCH(bool, withBank);
        QFETCH(QString, amountError);
        QFETCH(QString, message);
        DeclarationFixture f;
        f.open();
        if (withSeller) f.form()->chooseSeller(DeclarationFixture::seller(QStringLiteral("S"), QStringLiteral("آ")));
        if (withBank) f.form()->setBank(QStringLiteral("melli"));
        f.form()->setAmountText(amount);
        const PaymentDeclarationOutcome outcome = f.submit();
        QCOMPARE(outcome.kind, amountError.isEmpty() ? Kind::stopped : Kind::invalid);
        QCOMPARE(outcome.message, message);
        QCOMPARE(f.form()->state().amountError.value_or(QString()), amountError);
        QCOMPARE(f.screen->amountField()->errorText(), amountError);
        QCOMPARE(f.declarations().size(), 0);
    }

    void anotherSellerClearsTheInstallmentAndKeepsTheAmount() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        f.form()->setAmountText(QStringLiteral("1999"));
        f.form()->chooseSeller(DeclarationFixture::seller(QStringLiteral("S2"), QStringLiteral("فروشگاه بتا")));
        QVERIFY(!f.form()->state().installment);
        QCOMPARE(f.form()->state().amountText, QStringLiteral("1999"));
        QCOMPARE(f.screen->sellerField()->text(), QStringLiteral("فروشگاه بتا"));
    }

    void aPickedProofReachesTheRecordedPayment() {
        DeclarationFixture f;
        FakeImagePicker picker;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes());
        }
        picker.answer = path;
        f.server.on("POST", QStringLiteral("/api/v1/files/upload"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 41}}));
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.screen->proofPicker()->pickAndUpload();
        QVERIFY(processEventsUntil([&] { return f.form()->state().proofFileIds == QList<qint64>{41}; }));
        QVERIFY(f.server.requestsTo(QStringLiteral("/api/v1/files/upload")).first().body.contains("receipt.png"));
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        QCOMPARE(f.submit().kind, Kind::openTransaction);
        const QJsonObject payment = f.server.requestsTo(kPaymentPath, "POST").first().json().toObject();
        QCOMPARE(payment.value(QStringLiteral("attachment_file_ids")).toArray(), QJsonArray{41});
    }
};

TESSARO_TEST(PaymentDeclarationTest)
#include "payment_declaration_test.moc"
