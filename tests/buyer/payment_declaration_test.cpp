/*
 * Tests the form with which a buyer declares a payment, from the typed fields to the requests the
 * server receives. With an installment chosen, submitting records a payment on the ledger and then
 * sends the declaration; without one only the declaration goes out. Much of the code covers what
 * happens when one of these two steps is refused or its answer is lost, and checks by counting
 * POST requests that no payment or SMS is repeated. Tests that need installments pull the ledger,
 * open the screen, choose the seller and wait for his installments, in that order. They submit
 * through the notifier to inspect the outcome, or through the screen to see navigation, snack bars
 * and dialogs.
 */
#include "buyer_kit.h"

#include "core/account/unsent_work_guard.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/payment_declaration_state.h"
#include "features/buyer/presentation/screens/payment_declaration_screen.h"
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "shared/navigation/route_pages.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include "core/async/detached.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/text_placement.h"
#include "support/widgets/window_shot.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace buyertest;
using Kind = PaymentDeclarationOutcome::Kind;

namespace {

const QString kDeclarationPath = QStringLiteral("/api/v1/credit/payment-declaration");
// Shared by the installments whose due date doesn't matter to the test.
const QString kDue = QStringLiteral("2024-03-25T08:00:00Z");

// Stands in for the system's file dialog: it installs itself as the ImagePicker instance while it
// lives and clears the instance when it goes. It must therefore exist before a test starts a pick
// and stay until the pick is over.
class FakeImagePicker final : public ImagePicker {
public:
    FakeImagePicker() { ImagePicker::setInstance(this); }
    ~FakeImagePicker() override { ImagePicker::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> pickImage(QWidget *, int, int) override {
        // Finishes at once, without opening a window. If no answer has been set, the caller gets
        // nullopt, as when nothing is picked.
        co_return std::optional<QString>(answer);
    }
    std::optional<QString> answer;
};

// Adds the declaration endpoint and the screen's two ways out to the buyer kit. Closing and
// replacing the page are only recorded, in closes and replaced, and both keep adding up when a
// test opens the screen a second time.
struct DeclarationFixture : BuyerKit {
    int declarationStatus = 200;
    std::unique_ptr<PaymentDeclarationScreen> screen;
    int closes = 0;
    QStringList replaced;

    DeclarationFixture() {
        server.on("POST", kDeclarationPath, [this](const RecordedRequest &) {
            // Looked up on each request, so a test can let the first declaration fail and the next
            // one pass by changing declarationStatus in between.
            if (declarationStatus != 200)
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("server down")}},
                                              declarationStatus);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        });
        relations = QJsonArray{sellerRelation(QStringLiteral("S"), QStringLiteral("فروشگاه آلفا")),
                               sellerRelation(QStringLiteral("S2"), QStringLiteral("فروشگاه بتا"))};
    }
    // The screen goes before the counters its callbacks write to and before the container it was
    // given.
    ~DeclarationFixture() { screen.reset(); }

    void open(int width = 420) {
        PaymentDeclarationScreen::Options o;
        o.close = [this] { ++closes; };
        // Keeps the location and drops the extra argument, which no test here looks at.
        o.replace = [this](const QString &location, const QVariant &) { replaced.append(location); };
        screen = std::make_unique<PaymentDeclarationScreen>(&container, o);
        screen->resize(width, 900);
        screen->show();
    }
    // Asks the screen each time. After a test has reset and reopened the screen, a pointer kept
    // from before could belong to the closed one.
    PaymentDeclarationNotifier *form() const { return screen->notifier(); }
    // Uses the one hash for both of the entry's hash fields, so these tests can't tell which of
    // the two is sent.
    static BuyerSellerEntry seller(const QString &hash, const QString &name) {
        return BuyerSellerEntry{hash, hash, name, QString()};
    }
    // The seller with its installments read, and the rest of a valid form.
    void fillFor(const QString &hash) {
        // Only chooses the seller and does not wait: his installments may still be loading on
        // return. Tests that depend on them call installmentsRead next.
        form()->chooseSeller(seller(hash, QStringLiteral("فروشگاه")));
        form()->setBank(QStringLiteral("mellat"));
        // Typed as a Persian keyboard gives it, digits and separator. It means 1,500 Toman and is
        // sent as 15,000 rials.
        form()->setAmountText(QStringLiteral("۱٬۵۰۰"));
    }
    bool installmentsRead(const QString &hash) {
        return processEventsUntil([&] {
            const auto value = container.read(buyerSellerInstallmentsProvider(hash));
            // Both conditions are needed, since a provider can hold an earlier value while it
            // loads again. The result is false if the wait runs out.
            return value.hasValue() && !value.isLoading();
        });
    }
    // Runs the notifier's part alone and returns its outcome. What the screen does with an
    // outcome, such as closing, asking or showing a snack bar, is seen only through
    // screen->submit().
    PaymentDeclarationOutcome submit() { return awaitTask(form()->submit()); }
    // Transaction 12 of seller "S" with one installment of `rials`, pulled into the ledger.
    bool sellerHasInstallment(qint64 rials) {
        // Replaces the whole ledger. True means that exactly one transaction was pulled.
        ledger = QJsonArray{sale(12, QStringLiteral("S"), QJsonArray{installment(1, rials, kDue)})};
        return pullLedger() == 1;
    }
    // The first of the seller's installments, once they are read.
    bool chooseFirstInstallment() {
        if (!installmentsRead(QStringLiteral("S"))) return false;
        // first() needs a list that isn't empty, so the ledger must hold an installment of "S"
        // before this is called.
        form()->chooseInstallment(
            container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value()->first());
        return true;
    }
    // Counts what reached the server, whatever became of it: refused declarations and those whose
    // answer was lost are included.
    QList<RecordedRequest> declarations() const { return server.requestsTo(kDeclarationPath, "POST"); }
    QString snack() const {
        GlassSnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->message() : QString();
    }
};

// Encodes a real image in memory, so the proof picker is given a file with valid PNG content and
// not just the right extension.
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
    // The switch is static, so cleanup puts it back for whatever runs next in the same process.
    void init() { PageStackView::setAnimationsEnabled(false); }
    void cleanup() { PageStackView::setAnimationsEnabled(true); }

    // The ledger is left empty, so the seller has no installments. The form must then pass without
    // a choice, send no ledger payment and close the page.
    void aSellerWithoutInstallmentsIsDeclaredOnly() {
        DeclarationFixture f;
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        QVERIFY(processEventsUntil(
            [&] { return f.screen->findChild<QWidget *>(QStringLiteral("declarationNoInstallments")) != nullptr; }));
        // Only spaces, to show that a blank reference counts as none. The description has a space
        // on both sides and must arrive trimmed.
        f.form()->setReference(QStringLiteral("  "));
        f.form()->setDescription(QStringLiteral(" برای خرید "));

        // The screen's task is started without being awaited; the event loop in the wait below
        // carries it to its end.
        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return f.closes == 1; }));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QCOMPARE(f.declarations().size(), 1);
        // The keys in their order; a blank reference leaves its key out.
        const QByteArray raw = f.declarations().first().body;
        // The keys are taken from the raw text because QJsonObject sorts its keys, so the parsed
        // body could not show the order in which they were sent. The pattern needs the colon right
        // after the quote, which keeps string values out.
        QStringList keys;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("\"([a-z_]+)\":")).globalMatch(QString::fromUtf8(raw));
        while (it.hasNext()) keys.append(it.next().captured(1));
        QCOMPARE(keys, (QStringList{QStringLiteral("seller_hash"), QStringLiteral("amount_rials"),
                                    QStringLiteral("payment_type"), QStringLiteral("bank_code"),
                                    QStringLiteral("description"), QStringLiteral("notify_seller")}));
        const QJsonObject body = f.declarations().first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("seller_hash")).toString(), QStringLiteral("S"));
        // Amounts are typed in Toman and sent in rials, ten to one: ۱٬۵۰۰ becomes 15000.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 15000);
        // No type was set, so this is the form's initial choice.
        QCOMPARE(body.value(QStringLiteral("payment_type")).toString(), QStringLiteral("cash"));
        QCOMPARE(body.value(QStringLiteral("bank_code")).toString(), QStringLiteral("mellat"));
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("برای خرید"));
        QCOMPARE(body.value(QStringLiteral("notify_seller")).toBool(), true);
        QCOMPARE(f.snack(), BuyerTexts::declared);
        QVERIFY(f.replaced.isEmpty());
    }

    // The tracking number shows its digits in Persian while typed, as the phone and national
    // id fields do, whichever digits the keyboard gives, and its counter follows it; the
    // declaration sends ASCII digits, as the server expects them. In a phone's window and on
    // the desktop.
    void theReferenceShowsPersianDigitsWhileTyped_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("typed");
        // Two widths and two keyboards give four rows, all with the same expected text, counter
        // and sent value.
        for (const int width : {390, 1280}) {
            QTest::addRow("ASCII digits at %d", width) << width << QStringLiteral("R-784512");
            QTest::addRow("Persian digits at %d", width) << width << QStringLiteral("R-۷۸۴۵۱۲");
        }
    }
    void theReferenceShowsPersianDigitsWhileTyped() {
        QFETCH(int, width);
        QFETCH(QString, typed);
        DeclarationFixture f;
        f.open(width);
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        auto *reference = f.screen->findChild<AppTextField *>(QStringLiteral("declarationReference"));
        QVERIFY(reference);
        reference->lineEdit()->setFocus();
        for (const QChar c : typed) {
            // Sends characters one by one as key events, because setText would skip the handling
            // of typed input. The key code is Key_unknown and the text carries the character, so
            // Persian digits need no key of their own.
            QTest::sendKeyEvent(QTest::Press, reference->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, reference->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The qualified call reads what the plain QLineEdit holds, which is what the user sees,
        // even if the field's own class declares a text() that converts the digits.
        QCOMPARE(reference->lineEdit()->QLineEdit::text(), QStringLiteral("R-۷۸۴۵۱۲"));
        // "R-784512" has 8 characters: the letter, the hyphen and six digits.
        QCOMPARE(reference->counterLine()->text(), QStringLiteral("۸/۱۲۸"));
        // The state already holds ASCII digits while the field shows Persian ones, so the
        // conversion happens on typing and not only on sending.
        QCOMPARE(f.form()->state().reference, QStringLiteral("R-784512"));
        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return f.declarations().size() == 1; }));
        QCOMPARE(f.declarations().first().json().toObject().value(QStringLiteral("reference")).toString(),
                 QStringLiteral("R-784512"));
    }

    // Persian typed into the description stands at the field's right, in a phone's window and
    // on the desktop. Once the window is narrowed (its edge dragged in steps) the field lays
    // its text out again: every word in view before another key is pressed.
    void theDescriptionReadsFromTheRightAtAnyWidth_data() {
        // The first width is the one the text is typed at, the second the one the window is
        // dragged down to.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("narrowed");
        QTest::newRow("390 px") << 390 << 330;
        QTest::newRow("1280 px") << 1280 << 390;
    }
    void theDescriptionReadsFromTheRightAtAnyWidth() {
        QFETCH(int, width);
        QFETCH(int, narrowed);
        DeclarationFixture f;
        f.open(width);
        // The application lays every window out right to left.
        f.screen->setLayoutDirection(Qt::RightToLeft);
        FormattedTextEdit *edit = f.screen->descriptionEditor();
        edit->setFocus();
        // The sentence is long enough to wrap and mixes Persian digits with the left-to-right
        // "14:30", so line breaking and direction are both put to work.
        textplace::typeInto(edit, QStringLiteral("واریز کارت به کارت بابت قسط دوم فروردین از حساب بانک ملت به نام "
                                                 "فروشگاه آلفا، پیگیری ۴۵۶۷۸۹، ساعت 14:30"));
        layoutcheck::settleLayout();
        // Measures again whenever it is called, so each failure message gives the gap at that
        // moment.
        const auto rightGap = [edit] {
            return QStringLiteral("%1 px from the right").arg(textplace::typedTextRightGap(edit));
        };
        QVERIFY2(textplace::typedTextRightGap(edit) < 12, qPrintable(rightGap()));
        // Goes down 7 px at a time and lets events run after each step, as a drag would. From 390
        // to 330 the loop stops at 334, so the exact target width is set after it.
        for (int w = width; w > narrowed; w -= 7) {
            f.screen->resize(w, 900);
            QCoreApplication::processEvents();
        }
        f.screen->resize(narrowed, 900);
        layoutcheck::settleLayout();
        // Nothing has been typed since the resize, so an empty list shows that the resize alone
        // laid the text out again.
        const QStringList cut = textplace::wordsOutOfView(edit);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        QVERIFY2(textplace::typedTextRightGap(edit) < 12, qPrintable(rightGap()));
        saveWindowShot(f.screen.get(), QStringLiteral("declaration-description-") + QString::number(width));
    }

    void anInstallmentIsRecordedThenDeclared() {
        DeclarationFixture f;
        // 2504 rials is deliberately no whole number of Toman, so that the amount on the ledger
        // and the amount declared can be told apart.
        QVERIFY(f.sellerHasInstallment(2504));
        f.open();
        f.fillFor(QStringLiteral("S"));
        // Index 1 is card to card. The two requests name it differently: card_to_card on the
        // ledger, card in the declaration.
        f.form()->setType(1);
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        // The rows must be on the screen before submitting, since the missing choice is reported
        // on the line beneath them.
        QVERIFY(processEventsUntil([&] { return f.screen->installmentRows().size() == 1; }));

        // Without a choice the known installment is demanded, under the installments.
        PaymentDeclarationOutcome stopped = f.submit();
        // The notifier stops before either request. The screen's error line follows from the
        // form's state, though the screen's own submit was not used.
        QCOMPARE(stopped.kind, Kind::invalid);
        QCOMPARE(stopped.message, BuyerTexts::pickInstallment);
        QVERIFY(f.screen->installmentErrorLine()->isVisible());
        QCOMPARE(f.screen->installmentErrorLine()->text(), BuyerTexts::pickInstallment);
        QCOMPARE(f.declarations().size(), 0);

        const InstallmentWithTransaction row =
            f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value()->first();
        // The installment has no server id, or a zero one. This is why the declaration further
        // down must leave installment_id out.
        QCOMPARE(row.installment.serverInstallmentId.value_or(0), 0);
        // Choosing overwrites the ۱٬۵۰۰ that fillFor typed with the installment's amount.
        f.form()->chooseInstallment(row);
        // 250.4 Toman fills 250; the ledger payment keeps the installment's own amount.
        QCOMPARE(f.form()->state().amountText, QStringLiteral("250"));

        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] { return !f.replaced.isEmpty(); }));
        // Compares the path only; whatever query follows the question mark is cut off.
        QCOMPARE(f.replaced.first().section(QLatin1Char('?'), 0, 0), QStringLiteral("/buyer/transaction/12"));
        const QList<RecordedRequest> payments = f.server.requestsTo(kPaymentPath, "POST");
        QCOMPARE(payments.size(), 1);
        const QJsonObject payment = payments.first().json().toObject();
        QCOMPARE(payment.value(QStringLiteral("payment_method")).toString(), QStringLiteral("card_to_card"));
        QCOMPARE(payment.value(QStringLiteral("amount_rials")).toInteger(), 2504);
        QCOMPARE(payment.value(QStringLiteral("bank_code")).toString(), QStringLiteral("mellat"));
        // The ledger first, then the declaration.
        QStringList order;
        // Keeps only the two POSTs in question, in order of arrival, so reads in between don't
        // disturb the comparison.
        for (const RecordedRequest &r : f.server.requests())
            if (r.method == "POST" && (r.path == kPaymentPath || r.path == kDeclarationPath)) order.append(r.path);
        QCOMPARE(order, (QStringList{kPaymentPath, kDeclarationPath}));
        const QJsonObject declared = f.declarations().first().json().toObject();
        QCOMPARE(declared.value(QStringLiteral("transaction_id")).toInteger(), 12);
        QVERIFY(!declared.contains(QStringLiteral("installment_id")));
        // Declared from the amount field: 250 Toman times ten is 2500, while the ledger payment
        // above carried the full 2504.
        QCOMPARE(declared.value(QStringLiteral("amount_rials")).toInteger(), 2500);
        QCOMPARE(declared.value(QStringLiteral("payment_type")).toString(), QStringLiteral("card"));
        QCOMPARE(f.snack(), BuyerTexts::declared);
        // With a transaction to show, the page is replaced by it and is not closed as well.
        QCOMPARE(f.closes, 0);
    }

    // Every seller's first sale has local id 1: the payment declared on seller S2's
    // installment is recorded on S2's sale on the ledger, and S's sale stays unpaid.
    void aDeclarationRecordsOnTheChosenSellersSale() {
        DeclarationFixture f;
        // The two sales share id 1 and installment number 1 and differ in seller and amount, so a
        // payment matched by id alone could land on the wrong one.
        f.ledger = QJsonArray{sale(1, QStringLiteral("S"), QJsonArray{installment(1, 10000, kDue)}),
                              sale(1, QStringLiteral("S2"), QJsonArray{installment(1, 20000, kDue)})};
        QCOMPARE(f.pullLedger(), 2);
        f.open();
        f.fillFor(QStringLiteral("S2"));
        QVERIFY(f.installmentsRead(QStringLiteral("S2")));
        const auto rows = f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S2"))).value();
        QCOMPARE(rows->size(), 1);
        f.form()->chooseInstallment(rows->first());
        // No amount is typed after the choice, so the 2,000 Toman filled in from the installment
        // is what gets recorded, as 20000 rials.
        QCOMPARE(f.submit().kind, Kind::openTransaction);

        const QList<RecordedRequest> recorded = f.server.requestsTo(kPaymentPath, "POST");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().json().toObject().value(QStringLiteral("counterparty_hash")).toString(),
                 QStringLiteral("S2"));
        QCOMPARE(recorded.first().json().toObject().value(QStringLiteral("amount_rials")).toInteger(), 20000);
        // Reads the server's side after the payment, keyed by seller because the transaction id is
        // the same for both.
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
        // No ledger is set up here, so the declaration is the only request that can fail.
        f.declarationStatus = 500;
        f.open();
        f.fillFor(QStringLiteral("S"));
        f.form()->setReference(QStringLiteral("R-9"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        // A copy of the state before sending, to compare with what is left afterwards.
        const PaymentDeclarationState typed = f.form()->state();
        runDetached(f.screen->submit(), QStringLiteral("test"));
        // The request reaches the server before the form has handled the answer, so the end of
        // submitting is waited for too. Otherwise the checks below could look at a form still
        // busy.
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

    // The first submit gets its payment onto the ledger and is refused at the declaration. The
    // second, on the same open page, must skip the payment step, so the payment count stays at 1
    // while the declaration still names transaction 12.
    void aRetryAfterTheLedgerPaymentDeclaresOnly() {
        DeclarationFixture f;
        f.declarationStatus = 503;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        PaymentDeclarationOutcome failed = f.submit();
        QCOMPARE(failed.kind, Kind::failed);
        // This message tells the buyer that the payment itself is recorded, which a plain failure
        // would leave open.
        QCOMPARE(failed.message, BuyerTexts::recordedNotDeclared);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        f.declarationStatus = 200;
        PaymentDeclarationOutcome done = f.submit();
        QCOMPARE(done.kind, Kind::openTransaction);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.declarations().last().json().toObject().value(QStringLiteral("transaction_id")).toInteger(), 12);
    }

    // The ledger payment goes through and the declaration is refused (the server down, or
    // the wallet unable to pay the SMS); the buyer leaves the page and comes back to the same
    // installment. The page remembers nothing, the server's copy holds his payment awaiting
    // the seller: nothing more goes to the ledger, and the declaration is sent and taken once.
    void aDeclarationRefusedThenSentFromAPageOpenedAgainPaysOnce_data() {
        QTest::addColumn<int>("refusal");
        // Both statuses must lead to the same outcome, although one is a server that is down and
        // the other a refusal the buyer can put right.
        QTest::newRow("503") << 503;
        QTest::newRow("402, the wallet short of the SMS") << 402;
    }
    void aDeclarationRefusedThenSentFromAPageOpenedAgainPaysOnce() {
        QFETCH(int, refusal);
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.declarationStatus = refusal;
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        const PaymentDeclarationOutcome failed = f.submit();
        QCOMPARE(failed.kind, Kind::failed);
        QCOMPARE(failed.message, BuyerTexts::recordedNotDeclared);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        // Takes the screen away before a new one is opened on the same container and server. The
        // seller, the amount and the installment have to be chosen afresh.
        f.screen.reset();
        f.declarationStatus = 200;
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        const PaymentDeclarationOutcome done = f.submit();
        QCOMPARE(done.kind, Kind::openTransaction);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        // Checked in the server's own data as well as by the number of requests: the sale holds a
        // single payment.
        QCOMPARE(f.ledger.at(0).toObject().value(QStringLiteral("payments")).toArray().size(), 1);
        // Sent twice, taken once: the refused one and this one.
        QCOMPARE(f.declarations().size(), 2);
        QCOMPARE(f.declarations().last().json().toObject().value(QStringLiteral("transaction_id")).toInteger(), 12);
    }

    // The ledger payment's answer was lost after the server stored it: the form learns from
    // the server's copy of the sale that the payment is there and declares it; nothing is
    // recorded twice.
    void aLostLedgerAnswerIsNotRecordedTwice() {
        // Unlike a refusal, the fault lets the server handle the request and then closes the
        // connection. A single submit must notice the failure, find the payment in the server's
        // copy and go on to declare it.
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kPaymentPath, 1);
        const PaymentDeclarationOutcome done = f.submit();
        QCOMPARE(done.kind, Kind::openTransaction);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.declarations().size(), 1);
    }

    // The ledger payment's answer was lost and the server has not recorded it yet: the form
    // says it may have been recorded (never that it was not) and declares nothing; submitted
    // again, the server's copy is read first and, the payment still not there, the buyer is
    // asked before anything is sent. Sending all the same records it once more and declares.
    void aLostLedgerPaymentIsSentAgainOnlyWhenTheBuyerAsks() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        // The server keeps nothing of the first sending, and its connection closes unanswered.
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        // Queued for one request, ahead of the kit's usual answer, so the ledger is not changed by
        // it. The next payment POST is handled normally again.
        f.server.enqueue("POST", kPaymentPath, lost);
        const PaymentDeclarationOutcome unknown = f.submit();
        QCOMPARE(unknown.kind, Kind::failed);
        QCOMPARE(unknown.message, ErrorTexts::paymentMayBeRecorded());
        // While it is unknown whether the payment exists, nothing may be declared for it.
        QCOMPARE(f.declarations().size(), 0);

        const PaymentDeclarationOutcome asked = f.submit();
        QCOMPARE(asked.kind, Kind::askSendAgain);
        // Still the one POST from before: this submit only asked and sent nothing.
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.declarations().size(), 0);

        // The screen asks; «not now» sends nothing.
        runDetached(f.screen->submit(), QStringLiteral("declaration"));
        // Looks in the topmost dialog and gives null when none is open, so it serves as a wait
        // condition and as the way to the buttons. The casts below rely on each name belonging to
        // that kind of button.
        const auto question = [&f](const QString &name) -> QWidget * {
            GlassModalRoute *route = OverlayHost::of(f.screen.get())->topRoute();
            return route ? route->content()->findChild<QWidget *>(name) : nullptr;
        };
        QVERIFY(processEventsUntil([&] { return question(QStringLiteral("paymentSendAgainCancel")); }));
        static_cast<TextActionButton *>(question(QStringLiteral("paymentSendAgainCancel")))->click();
        // The first question must be gone before submitting again, or the next wait would find the
        // old dialog.
        QVERIFY(processEventsUntil([&] { return !OverlayHost::of(f.screen.get())->topRoute(); }));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(f.declarations().size(), 0);

        // Sending all the same.
        runDetached(f.screen->submit(), QStringLiteral("declaration"));
        QVERIFY(processEventsUntil([&] { return question(QStringLiteral("paymentSendAgain")); }));
        static_cast<GlassFilledButton *>(question(QStringLiteral("paymentSendAgain")))->tap();
        QVERIFY(processEventsUntil([&] { return f.replaced.size() == 1; }));
        // The dropped sending and this one make two, and only the second was stored. The
        // declaration follows it within the same submit.
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
        QCOMPARE(f.declarations().size(), 1);
    }

    // The declaration's answer was lost after the server took it (and billed its SMS to the
    // buyer), or a gateway answered with its own 504 page in its place: the form says so, the
    // balance is read again, and the same declaration is not sent a second time.
    void aLostDeclarationIsNotSentAgain_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("openedAgain");
        // The fault is passed as an int and cast back in the test. The two faults differ in what
        // the form receives, a closed connection or a foreign 504 page, and must end alike.
        QTest::newRow("closed before the answer") << int(ServerFault::closeBeforeAnswer) << false;
        QTest::newRow("a gateway's 504 page") << int(ServerFault::gatewayTimeout) << false;
        QTest::newRow("closed before the answer, the page opened again") << int(ServerFault::closeBeforeAnswer) << true;
    }
    void aLostDeclarationIsNotSentAgain() {
        QFETCH(int, fault);
        QFETCH(bool, openedAgain);
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        // Takes the place of the fixture's handler, so that a declaration the server accepts also
        // costs the buyer its SMS. Both faults come after this handler has run, which the lower
        // balance below shows.
        f.server.on("POST", kDeclarationPath, [&f](const RecordedRequest &) {
            f.walletToman -= PaymentDeclarationNotifier::kDefaultSmsCostToman;
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        });
        f.server.injectFault(ServerFault(fault), "POST", kDeclarationPath, 1);
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        // Read once before submitting so that a value is already held. The later check then proves
        // that the form caused a new read and that the old balance was not simply kept.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f.container)), 2500000);
        const PaymentDeclarationOutcome lost = f.submit();
        QCOMPARE(lost.kind, Kind::failed);
        QCOMPARE(lost.message, BuyerTexts::declarationOutcomeUnknown);
        QCOMPARE(f.declarations().size(), 1);
        // 2,500,000 less the 500 Toman for one SMS. A second sending would show here as 2,499,000.
        QCOMPARE(awaitTask(walletBalanceProvider.future(f.container)), 2499500);
        // Remembered with the account: quitting names it.
        QCOMPARE(UnsentWorkGuard::unknownOutcomes(AccountLeaving::quit),
                 QStringList{ErrorTexts::unknownDeclarations(1)});

        // In this row the form is a new one with the same choices, so the refusal to send again
        // can't come from anything the old screen held.
        if (openedAgain) {
            f.screen.reset();
            f.open();
            f.fillFor(QStringLiteral("S"));
            QVERIFY(f.chooseFirstInstallment());
        }
        // Returns the same outcome as the lost one without any request: the declaration count and
        // the payment count both stay at 1.
        const PaymentDeclarationOutcome again = f.submit();
        QCOMPARE(again.kind, Kind::failed);
        QCOMPARE(again.message, BuyerTexts::declarationOutcomeUnknown);
        QCOMPARE(f.declarations().size(), 1);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
    }

    // Every declaration whose answer was lost stays unsent from the form, not only the last
    // one: 1,500 lost, 2,000 lost, then 1,500 again bills no second SMS.
    void everyLostDeclarationStaysUnsent() {
        DeclarationFixture f;
        // Two faults for three submits. If the third submit did reach the server it would be
        // answered normally and the loop's checks would fail.
        f.server.injectFault(ServerFault::closeBeforeAnswer, "POST", kDeclarationPath, 2);
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        // The first two amounts are sent and lost. The third equals the first, so it is recognised
        // and held back, which leaves the count at 2.
        for (const QString &amount : {QStringLiteral("1500"), QStringLiteral("2000"), QStringLiteral("1500")}) {
            f.form()->setAmountText(amount);
            const PaymentDeclarationOutcome lost = f.submit();
            QCOMPARE(lost.kind, Kind::failed);
            QCOMPARE(lost.message, BuyerTexts::declarationOutcomeUnknown);
        }
        QCOMPARE(f.declarations().size(), 2);
        // A declaration the form never lost still goes.
        f.form()->setAmountText(QStringLiteral("2500"));
        // Both faults are used up and 2,500 matches no lost amount, so this one is sent and
        // answered. No installment is involved, hence closed.
        QCOMPARE(f.submit().kind, Kind::closed);
        QCOMPARE(f.declarations().size(), 3);
    }

    // A ledger payment that went through while its declaration failed is never recorded
    // again from the form, whichever installment was chosen in between.
    void everyRecordedPaymentIsRecordedOnce() {
        DeclarationFixture f;
        f.declarationStatus = 503;
        // Two installments of one sale with different amounts, so they can be chosen in turn under
        // the same transaction.
        f.ledger = QJsonArray{
            sale(12, QStringLiteral("S"), QJsonArray{installment(1, 20000, kDue), installment(2, 30000, kDue)})};
        QCOMPARE(f.pullLedger(), 1);
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.installmentsRead(QStringLiteral("S")));
        // Takes a copy of the list, so rows stays valid even if the provider reads the
        // installments again after a payment.
        const QList<InstallmentWithTransaction> rows =
            *f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).value();
        QCOMPARE(rows.size(), 2);
        // The first pass records installment 1 and the second installment 2. The third returns to
        // installment 1 and records nothing, which gives 2 payments against 3 declarations.
        for (const int at : {0, 1, 0}) {
            f.form()->chooseInstallment(rows.at(at));
            const PaymentDeclarationOutcome failed = f.submit();
            QCOMPARE(failed.kind, Kind::failed);
            QCOMPARE(failed.message, BuyerTexts::recordedNotDeclared);
        }
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
        QCOMPARE(f.declarations().size(), 3);
    }

    void installmentsStillLoadingAreNotDemanded() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        // No events may run between choosing the seller and this point, or the installments would
        // finish loading and the case would be lost.
        QVERIFY(f.container.read(buyerSellerInstallmentsProvider(QStringLiteral("S"))).isLoading());
        const PaymentDeclarationOutcome outcome = f.submit();
        // The seller does have an installment, but the form can't know it yet, so it declares
        // without one and names no transaction.
        QCOMPARE(outcome.kind, Kind::closed);
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 0);
        QVERIFY(!f.declarations().first().json().toObject().contains(QStringLiteral("transaction_id")));
    }

    void missingChoicesStopBeforeAnyRequest_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("withSeller");
        QTest::addColumn<bool>("withBank");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("sellerError");
        QTest::addColumn<QString>("bankError");
        QTest::addColumn<QString>("message");
        // A null string, which compares equal to the empty text of a field without an error.
        const QString none;
        QTest::newRow("empty form: every field says what it lacks")
            << QString() << false << false << BuyerTexts::required << BuyerTexts::pickSeller << BuyerTexts::pickBank
            << BuyerTexts::pickSeller;
        // A space counts as nothing typed, so the error is "required". A typed ۰ is a number and
        // gets the message about positive amounts. Neither brings a snack bar; only a missing
        // seller or bank does.
        QTest::newRow("blank amount") << QStringLiteral(" ") << true << true << BuyerTexts::required << none << none
                                      << none;
        QTest::newRow("zero amount") << QStringLiteral("۰") << true << true << BuyerTexts::amountPositive << none
                                     << none << none;
        QTest::newRow("no seller") << QStringLiteral("10") << false << true << none << BuyerTexts::pickSeller << none
                                   << BuyerTexts::pickSeller;
        // The type is left at its initial cash, and the bank is asked for all the same.
        QTest::newRow("no bank, even for cash")
            << QStringLiteral("10") << true << false << none << none << BuyerTexts::pickBank << BuyerTexts::pickBank;
    }
    void missingChoicesStopBeforeAnyRequest() {
        QFETCH(QString, amount);
        QFETCH(bool, withSeller);
        QFETCH(bool, withBank);
        QFETCH(QString, amountError);
        QFETCH(QString, sellerError);
        QFETCH(QString, bankError);
        QFETCH(QString, message);
        DeclarationFixture f;
        f.open();
        // The installments are not waited for: what is missing must be noticed whether they have
        // been read or not.
        if (withSeller) f.form()->chooseSeller(DeclarationFixture::seller(QStringLiteral("S"), QStringLiteral("آ")));
        if (withBank) f.form()->setBank(QStringLiteral("melli"));
        f.form()->setAmountText(amount);
        runDetached(f.screen->submit(), QStringLiteral("test"));
        QVERIFY(processEventsUntil([&] {
            return f.form()->state().amountError || f.form()->state().sellerError || f.form()->state().bankError;
        }));
        QCOMPARE(f.screen->amountField()->errorText(), amountError);
        QCOMPARE(f.screen->sellerField()->errorText(), sellerError);
        // The line's text counts only while the line is visible, so a hidden line reads as no
        // error whatever it still holds.
        QCOMPARE(f.screen->bankErrorLine()->isVisible() ? f.screen->bankErrorLine()->text() : QString(), bankError);
        // With both seller and bank missing, the snack bar names the seller, while the fields show
        // each error at once.
        QCOMPARE(f.snack(), message);
        QCOMPARE(f.declarations().size(), 0);
        // Each choice made clears its own line and leaves the others.
        if (!withSeller) {
            f.form()->chooseSeller(DeclarationFixture::seller(QStringLiteral("S"), QStringLiteral("آ")));
            // Only the seller's error goes. In the empty form the amount is still marked as
            // required.
            QCOMPARE(f.screen->sellerField()->errorText(), QString());
            QCOMPARE(f.screen->amountField()->errorText(), amountError);
        }
        if (!withBank) {
            f.form()->setBank(QStringLiteral("melli"));
            QVERIFY(!f.screen->bankErrorLine()->isVisible());
        }
    }

    // The installment's own "اعلام پرداخت" opens the payment sheet: it offers the buyer the
    // same payment types, in the same order, as the declaration form.
    void bothWaysToDeclareOfferTheSameTypes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<PaymentMethod>("recorded");
        QTest::newRow("cash") << 0 << QStringLiteral("نقدی") << PaymentMethod::cash;
        QTest::newRow("card to card") << 1 << QStringLiteral("کارت به کارت") << PaymentMethod::cardToCard;
        QTest::newRow("sheba") << 2 << QStringLiteral("شبا") << PaymentMethod::paya;
        // Goods and other have no method of their own on the ledger and are both recorded as
        // PaymentMethod::other, so the label and index tell them apart.
        QTest::newRow("goods") << 3 << QStringLiteral("کالا") << PaymentMethod::other;
        QTest::newRow("other") << 4 << QStringLiteral("سایر") << PaymentMethod::other;
    }
    void bothWaysToDeclareOfferTheSameTypes() {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(PaymentMethod, recorded);
        DeclarationFixture f;
        f.open();
        InstallmentPaymentSheet::Options options;
        options.installmentAmount = 450000;
        // Puts the sheet in the buyer's role, the one whose choices must match the form's.
        options.recordedBySeller = false;
        InstallmentPaymentSheet sheet(options);
        // Equal lengths come first: the rows check five positions, and an extra chip on one side
        // would otherwise go unnoticed.
        QCOMPARE(sheet.methodChips().size(), f.screen->typeChips().size());
        QCOMPARE(f.screen->typeChips().at(index)->text(), label);
        QCOMPARE(sheet.methodChips().at(index)->text(), label);
        f.screen->typeChips().at(index)->click();
        sheet.methodChips().at(index)->click();
        // The form keeps only an index and maps it to a method, while the sheet holds the method
        // itself, so the mapping is what is compared here.
        QCOMPARE(PaymentDeclarationNotifier::paymentMethodFromTypeIndex(f.form()->state().typeIndex), recorded);
        QCOMPARE(sheet.method(), recorded);
        // Goods and other record one method, yet only the chip pressed is chosen.
        for (int i = 0; i < sheet.methodChips().size(); ++i)
            QCOMPARE(sheet.methodChips().at(i)->isSelected(), i == index);
    }

    // Two installments of one amount: each row names its purchase and its due date, on the
    // screen and to assistive technology, in Persian digits.
    void rowsOfOneAmountAreToldApart() {
        // Both installments are 4,500,000 rials, that is 450,000 Toman, each number 1 of its sale.
        // Only the purchase and the due date are left to distinguish them. The first sale has a
        // description and the second has none, so both forms of the text are covered.
        DeclarationFixture f;
        QJsonObject fridge =
            sale(12, QStringLiteral("S"), QJsonArray{installment(1, 4500000, QStringLiteral("2024-03-25T08:00:00Z"))},
                 QStringLiteral("2024-03-05T10:00:00"));
        fridge.insert(QStringLiteral("description"), QStringLiteral("یخچال"));
        const QJsonObject phone =
            sale(13, QStringLiteral("S"), QJsonArray{installment(1, 4500000, QStringLiteral("2024-04-24T08:00:00Z"))},
                 QStringLiteral("2024-02-10T10:00:00"));
        f.ledger = QJsonArray{fridge, phone};
        QCOMPARE(f.pullLedger(), 2);
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(processEventsUntil([&] { return f.screen->installmentRows().size() == 2; }));
        QStringList spoken;
        QStringList shown;
        for (QWidget *row : f.screen->installmentRows()) {
            auto *tile = row->findChild<InstallmentListTile *>();
            QVERIFY(tile);
            // Takes the accessible name from the tile's card and the visible text from its
            // subtitle, to hold both to the same rules below.
            spoken.append(tile->card()->accessibleName());
            shown.append(row->findChild<StyledText *>(QStringLiteral("installmentSubtitle"))->text());
        }
        spoken.sort();
        QCOMPARE(spoken.size(), 2);
        QVERIFY(spoken.at(0) != spoken.at(1));
        for (const QStringList &texts : {spoken, shown}) {
            const QString both = texts.join(u'|');
            // The amount is part of each spoken name, hence 2, but not of the subtitles, hence 0.
            QCOMPARE(both.count(QStringLiteral("۴۵۰٬۰۰۰ تومان")), texts == spoken ? 2 : 0);
            // The purchase: its kind, date and description; the due date of each.
            QCOMPARE(both.count(QStringLiteral("خرید کالا · ۱۴۰۲/۱۲/۱۵ · یخچال")), 1);
            // Dates appear in the Persian calendar: the sale of 2024-02-10 reads ۱۴۰۲/۱۱/۲۱ and
            // the due date 2024-03-25 reads ۱۴۰۳/۰۱/۰۶.
            QCOMPARE(both.count(QStringLiteral("خرید کالا · ۱۴۰۲/۱۱/۲۱")), 1);
            QCOMPARE(both.count(QStringLiteral("۱۴۰۳/۰۱/۰۶")), 1);
            QCOMPARE(both.count(QStringLiteral("۱۴۰۳/۰۲/۰۵")), 1);
            // One ASCII digit in any of the texts fails the test, so no date or amount may slip
            // through unconverted.
            QVERIFY(!both.contains(QRegularExpression(QStringLiteral("[0-9]"))));
        }
    }

    void anotherSellerClearsTheInstallmentAndKeepsTheAmount() {
        DeclarationFixture f;
        QVERIFY(f.sellerHasInstallment(20000));
        f.open();
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        // Typed over the 2000 that the installment filled in, so the value that survives the
        // change of seller is clearly the buyer's own.
        f.form()->setAmountText(QStringLiteral("1999"));
        f.form()->chooseSeller(DeclarationFixture::seller(QStringLiteral("S2"), QStringLiteral("فروشگاه بتا")));
        // The installment belongs to seller "S" and would point to the wrong sale under "S2", so
        // it has to go with him.
        QVERIFY(!f.form()->state().installment);
        QCOMPARE(f.form()->state().amountText, QStringLiteral("1999"));
        QCOMPARE(f.screen->sellerField()->text(), QStringLiteral("فروشگاه بتا"));
    }

    void aPickedProofReachesTheRecordedPayment() {
        DeclarationFixture f;
        // Lives for the whole test, because the screen asks the installed picker when
        // pickAndUpload runs.
        FakeImagePicker picker;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.png"));
        {
            // The inner block closes the file and so writes it out before the picker hands its
            // path to the upload.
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
        // The upload must have finished before submitting, since the form sends the file ids it
        // holds at that moment.
        QVERIFY(processEventsUntil([&] { return f.form()->state().proofFileIds == QList<qint64>{41}; }));
        QVERIFY(f.server.requestsTo(QStringLiteral("/api/v1/files/upload")).first().body.contains("receipt.png"));
        // The seller and the installment are chosen after the upload, which shows that these
        // choices leave the attached proof in place.
        f.fillFor(QStringLiteral("S"));
        QVERIFY(f.chooseFirstInstallment());
        QCOMPARE(f.submit().kind, Kind::openTransaction);
        const QJsonObject payment = f.server.requestsTo(kPaymentPath, "POST").first().json().toObject();
        // The id 41 given by the upload answer comes back in the ledger payment, so the proof is
        // tied to the recorded payment.
        QCOMPARE(payment.value(QStringLiteral("attachment_file_ids")).toArray(), QJsonArray{41});
    }
};

TESSARO_TEST(PaymentDeclarationTest)
#include "payment_declaration_test.moc"
