/*
 * Runs the seller's and the buyer's page of one transaction against a scripted server and checks
 * what it offers, shows and sends. A test puts JSON records in the fixture's ledger, opens the
 * page, which reads the record through the real repository and client, presses buttons and sheets
 * as a user would, and then compares the snack bar, the page's signals and the requests the server
 * counted. Records must be in the ledger before the page opens, since opening waits for the first
 * read to finish. Time is the fixture's own clock: an answer scripted to come late arrives when a
 * test advances it.
 */
#include "features/seller/presentation/screens/transaction_detail_screen.h"
#include "seller_screens/outside_text_probe.h"
#include "support/test_registry.h"
#include "support/widgets/overlay_waits.h"
#include "sync/transaction_repo_fixture.h"

#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include "core/errors/error_texts.h"
#include "core/utils/number_format.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace synctest;

namespace {

// Doubles as the order in which shownActions() lists what it finds, so the expected lists in the
// tests must keep this order too: QCOMPARE on string lists is sensitive to it.
const QStringList kActionKeys{QStringLiteral("confirm_tx"),     QStringLiteral("dispute_tx"),
                              QStringLiteral("request_delete"), QStringLiteral("sms_reminder"),
                              QStringLiteral("approve_delete"), QStringLiteral("reject_delete")};

// The transaction page over the ledger stand-in, in a window of its own.
struct DetailFixture : RepoFixture {
    // Destroyed after the destructor's body and before the RepoFixture base, so the page, its
    // child, goes while the repository and the server are still there.
    QWidget window;
    // Owned by window as its child. Null until open() has run, which is why the destructor tests
    // it.
    TransactionDetailScreen *screen = nullptr;

    // The default is a window 480 wide. A test that cares about width resizes the window before
    // open(), or the page itself afterwards.
    DetailFixture() { window.resize(480, 900); }
    // A read still on its way would outlive the repository and its database.
    ~DetailFixture() {
        // The body of a destructor runs before its members are destroyed, so the window and the
        // page are still alive while the events are processed here.
        if (screen) processEventsUntil([this] { return !screen->isLoading(); });
    }

    // Builds the page as a route would and returns when its first read is over, whether that read
    // found the record or not; the tests check shownTransaction() or message() for the outcome.
    // sellerView picks the side shown and viewer is the hash of the person looking, so a buyer's
    // test passes both false and "B". handed is the copy a previous page would give along.
    void open(qint64 id, bool sellerView, std::optional<Transaction> handed = std::nullopt,
              std::optional<QString> viewer = QStringLiteral("S")) {
        std::shared_ptr<TransactionRepository> shared = repo;
        auto remote = std::make_shared<SellerRemoteDataSource>(client);
        // The sender holds its own reference to the data source, so it stays usable after open()
        // has returned and its local variable is gone. It passes the amount on unchanged.
        SmsReminderSheet::Sender sender = [remote](QString buyer, QDateTime due, double amount) {
            return remote->sendSmsReminder(std::move(buyer), std::move(due), amount);
        };
        // Every record of these pages is the seller's sale to "B".
        screen = new TransactionDetailScreen(
            id, QStringLiteral("B"), std::move(handed), sellerView, std::move(viewer), [shared] { return shared; },
            sender, &window);
        window.show();
        // Without this wait the buttons would be looked up before the record has arrived.
        processEventsUntil([this] { return !screen->isLoading(); });
    }
    // A button counts as shown when it exists under the page: findChild does not look at
    // visibility, so an action that is not offered has to be absent and not merely hidden.
    QStringList shownActions() const {
        QStringList out;
        for (const QString &key : kActionKeys)
            if (screen->findChild<AppButton *>(key)) out << key;
        return out;
    }
    // Gives null when the action is not offered. The page may build its buttons again after a
    // read, so tests look the button up at each use instead of keeping the pointer.
    AppButton *button(const QString &key) const { return screen->findChild<AppButton *>(key); }
    GlassModalRoute *dialog() { return awaitTopRoute(&window); }
    // Answers the page's yes/cancel dialog and returns once no route is left open, so the caller
    // can check the outcome straight away. It has to return void, since QVERIFY leaves the
    // function with a bare return.
    void answer(bool yes) {
        GlassModalRoute *route = dialog();
        QVERIFY(route);
        if (yes)
            route->content()->findChild<GlassFilledButton *>(QStringLiteral("tx-dialog-yes"))->tap();
        else
            route->content()->findChild<TextActionButton *>(QStringLiteral("tx-dialog-cancel"))->click();
        // The page may act only after the dialog has closed, so a count of requests taken before
        // this point could miss one.
        processEventsUntil([this] { return OverlayHost::of(&window)->topRoute() == nullptr; });
    }
    QString snack() { return awaitSnackMessage(&window); }
};

// A credit record with one unpaid installment.
QJsonObject owing(qint64 id, qint64 rials) {
    return record(id, QStringLiteral("B"), rials,
                  QJsonArray{installment(1, rials, QStringLiteral("2024-03-01T08:00:00Z"))});
}

// Works on its own copy of the record. With no createdBy the creator stays whatever record()
// wrote, which suits tests where the creator does not matter.
QJsonObject withStatus(QJsonObject json, const QString &status, const QString &createdBy = {}) {
    json.insert(QStringLiteral("status"), status);
    if (!createdBy.isEmpty()) json.insert(QStringLiteral("created_by_hash"), createdBy);
    return json;
}

} // namespace

// The test bodies share no fixture: each builds its own, so ledger, server counts and clock start
// afresh for every data row. A slot named with _data fills the table for the slot of the same name
// without it, and QFETCH reads the columns by the names given there.
class TransactionDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values of a row must come in the order of the addColumn calls. Plain literals are
    // accepted for the QString columns because QtTest turns a const char pointer into a QString.
    void actionsFollowSideAndStatus_data() {
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("createdBy");
        QTest::addColumn<QStringList>("actions");
        const QString B = QStringLiteral("B");
        // The seller is asked to confirm or dispute only what the other side entered. Compare the
        // next row: the same status with "S" as creator drops confirm_tx and dispute_tx and leaves
        // the other two.
        QTest::newRow("seller, synced by the buyer")
            << true << "synced" << B << QStringList{"confirm_tx", "dispute_tx", "request_delete", "sms_reminder"};
        QTest::newRow("seller, synced by himself") << true << "synced"
                                                   << "S" << QStringList{"request_delete", "sms_reminder"};
        // Pending differs from the confirmed row below in one action: a deletion cannot be
        // requested yet, while the reminder is already offered.
        QTest::newRow("seller, pending") << true << "pending" << B << QStringList{"sms_reminder"};
        QTest::newRow("seller, confirmed") << true << "confirmed" << B << QStringList{"request_delete", "sms_reminder"};
        // No paid reminder while the transaction awaits deletion.
        QTest::newRow("seller, awaiting deletion") << true << "deletion_requested" << B << QStringList{};
        // Here the creator is the seller, so for the buyer it is the other side's entry and he
        // gets the two answers. Neither the deletion request nor the reminder belongs to his page.
        QTest::newRow("buyer, synced") << false << "synced"
                                       << "S" << QStringList{"confirm_tx", "dispute_tx"};
        // Approving or rejecting is the buyer's part of a deletion; the seller's row with the same
        // status has no action at all.
        QTest::newRow("buyer, awaiting deletion") << false << "deletion_requested"
                                                  << "S" << QStringList{"approve_delete", "reject_delete"};
        QTest::newRow("buyer, disputed") << false << "disputed"
                                         << "S" << QStringList{};
    }
    void actionsFollowSideAndStatus() {
        QFETCH(bool, seller);
        QFETCH(QString, status);
        QFETCH(QString, createdBy);
        QFETCH(QStringList, actions);
        DetailFixture f;
        // 50000 rials stay unpaid in every row, so a missing reminder follows from the side or the
        // status and not from a settled sale.
        f.ledger.append(withStatus(owing(31, 50000), status, createdBy));
        // The buyer's own hash decides what is his record in the buyer's view.
        f.open(31, seller, std::nullopt, seller ? QStringLiteral("S") : QStringLiteral("B"));
        QVERIFY(f.screen->shownTransaction());
        // Compares the full list, so an action too many fails just as one missing does.
        QCOMPARE(f.shownActions(), actions);
        const bool banner = status == QLatin1String("deletion_requested");
        // The banner is checked in every row, in both directions: it must stand on either side's
        // page while a deletion waits, and must be absent for each other status.
        QCOMPARE(f.screen->findChild<QWidget *>(QStringLiteral("tx-deletion-banner")) != nullptr, banner);
    }

    // Two conditions meet here: the sale is on credit and something of it is unpaid. The third row
    // breaks the second condition, the fourth row the first.
    void theReminderNeedsSomethingOwedOnCredit_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("installmentStatus");
        QTest::addColumn<bool>("offered");
        QTest::newRow("credit, unpaid") << "credit"
                                        << "" << true;
        QTest::newRow("credit, overdue") << "credit"
                                         << "overdue" << true;
        QTest::newRow("credit, all paid") << "credit"
                                          << "paid" << false;
        QTest::newRow("debit, unpaid") << "debit"
                                       << "" << false;
    }
    void theReminderNeedsSomethingOwedOnCredit() {
        QFETCH(QString, type);
        QFETCH(QString, installmentStatus);
        QFETCH(bool, offered);
        DetailFixture f;
        QJsonObject tx =
            record(31, QStringLiteral("B"), 50000,
                   QJsonArray{installment(1, 50000, QStringLiteral("2024-03-01T08:00:00Z"), installmentStatus)});
        // Set after record() has built the sale, so the row's type replaces any type already
        // there.
        tx.insert(QStringLiteral("type"), type);
        f.ledger.append(tx);
        f.open(31, true);
        QCOMPARE(f.button(QStringLiteral("sms_reminder")) != nullptr, offered);
    }

    // The page may be older than the server's copy. The button is first seen to be offered, then
    // the debt is settled behind the page's back, and the press has to notice it.
    void aReminderIsNotOfferedOnceNothingIsOwed() {
        DetailFixture f;
        f.ledger.append(owing(31, 50000));
        f.open(31, true);
        QVERIFY(f.button(QStringLiteral("sms_reminder")));
        // Paid meanwhile: the press reads the transaction afresh and opens no sheet.
        f.ledger.replace(0,
                         RepoFixture::withInstallmentStatus(f.ledger.at(0).toObject(), 1, QStringLiteral("confirmed")));
        f.later();
        f.button(QStringLiteral("sms_reminder"))->press();
        // The button goes when the fresh read has been taken in. Waiting for that first matters:
        // checked right after the press, the absence of a sheet would prove nothing, since the
        // read would still be under way.
        QVERIFY(processEventsUntil([&f] { return !f.button(QStringLiteral("sms_reminder")); }));
        QVERIFY(!OverlayHost::of(&f.window)->topRoute());
        // The reminder is a paid message, so it is also counted at the server that none went out.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/notifications/sms/reminder"), "POST"), 0);
    }

    // The description, a line item's title and variation and a payment's tracking number
    // come from the other side of the sale: the page shows them as they are written, at both
    // widths, and reads no picture they name.
    void textsFromTheOtherSideReadAsWritten_data() {
        // Each row takes one field, one kind of text and one width; the narrow and the wide layout
        // both get headings and pictures, though not for every field.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        const QString picture = QStringLiteral("کالای ") + outsidetext::kPicturePlace;
        QTest::newRow("description, heading") << "description" << outsidetext::kHeading << 480;
        QTest::newRow("description, picture") << "description" << picture << 1280;
        QTest::newRow("item title, heading") << "title" << outsidetext::kHeading << 1280;
        QTest::newRow("item title, picture") << "title" << picture << 480;
        QTest::newRow("item variation, picture") << "variation" << picture << 480;
        QTest::newRow("tracking number, heading") << "tracking" << outsidetext::kHeading << 1280;
    }
    void textsFromTheOtherSideReadAsWritten() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, width);
        // Declared before the fixture and therefore destroyed after it, so the picture outlasts
        // the page that shows a text naming it.
        const outsidetext::PictureOnDisk picture;
        // The place for the picture is filled in here and not in the table, because the picture
        // exists only while the test body runs.
        text = picture.fill(text);
        DetailFixture f;
        QJsonObject tx = owing(31, 50000);
        if (field == QLatin1String("description")) tx.insert(QStringLiteral("description"), text);
        // The column's value is also the JSON key, so title and variation share this branch. The
        // sale is marked as goods and carries one line item to show the text on.
        if (field == QLatin1String("title") || field == QLatin1String("variation")) {
            QJsonObject item = lineItem(2, 25000);
            item.insert(field, text);
            tx.insert(QStringLiteral("business_type"), QStringLiteral("goods"));
            tx.insert(QStringLiteral("line_items"), QJsonArray{item});
        }
        // The tracking number belongs to a payment, so the installment is marked paid and gets
        // payment 70 for its full 50000 rials. The text then reaches the page through the
        // payment's line.
        if (field == QLatin1String("tracking")) {
            tx = RepoFixture::withInstallmentStatus(tx, 1, QStringLiteral("paid"));
            QJsonObject paid = payment(70, 1, 50000);
            paid.insert(QStringLiteral("tracking_number"), text);
            tx.insert(QStringLiteral("payments"), QJsonArray{paid});
        }
        f.ledger.append(tx);
        f.open(31, true);
        QVERIFY(f.screen->shownTransaction());
        // Sizes the page itself, which need not match the window of 480 it stands in.
        f.screen->setGeometry(0, 0, width, 900);
        // A new size only posts layout requests. They are delivered here at once, for every
        // receiver, so that the labels have their place at the new width before they are examined.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The tracking number's figures are shown in Persian digits, as every number is.
        const QString shownText = field == QLatin1String("tracking") ? toPersianNumeral(text) : text;
        QLabel *label = nullptr;
        outsidetext::checkShownAsText(f.screen, shownText, &label);
        // Without a label there is nothing for the last check to read, and the pointer must not be
        // used.
        if (!label) return;
        QVERIFY(KitAccessibility::visibleText(label).contains(shownText));
    }

    // Two installments are needed to show that the tile passes its own number on and not simply
    // the first one.
    void aTapOnAnInstallmentOpensItsPage() {
        DetailFixture f;
        f.ledger.append(record(15, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        f.open(15, true);
        // Attached after the page has loaded, so it counts what the click causes.
        QSignalSpy opened(f.screen, &TransactionDetailScreen::openRequested);
        auto *tile = f.screen->findChild<GlassMaterialCard *>(QStringLiteral("tx-installment-tile-2"));
        QVERIFY(tile);
        // The click goes to the card inside the tile, because a mouse event is sent straight to
        // the widget it is given.
        QTest::mouseClick(tile->card(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        // The address carries three things: 2 is the installment's number, 15 the sale and B the
        // other side. The page asks to be routed there and does not open anything itself.
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("/seller/installment/2?tx=15&cp=B"));
    }

    // The request does not close the page, unlike a confirmation or an approved deletion: the
    // seller stays and sees the sale waiting.
    void aDeletionRequestWaitsOnAnAmberSnackBar() {
        DetailFixture f;
        f.ledger.append(withStatus(owing(31, 50000), QStringLiteral("confirmed")));
        f.open(31, true);
        f.button(QStringLiteral("request_delete"))->press();
        f.answer(true);
        QCOMPARE(f.snack(), TxDetailTexts::deletionRequested);
        // The colour is read from the bar that snack() has just waited for, so the order of the
        // two checks matters. The top byte FF is the alpha: the colour is opaque.
        QCOMPARE(OverlayHost::of(&f.window)->currentSnackBar()->data().background,
                 std::optional<QColor>(QColor::fromRgba(0xFFF59E0B)));
        // Read again: the banner stands and no second request is offered.
        QVERIFY(
            processEventsUntil([&f] { return f.screen->findChild<QWidget *>(QStringLiteral("tx-deletion-banner")); }));
        QVERIFY(!f.button(QStringLiteral("request_delete")));
        // The status comes from the second read, so this also shows that the server's copy changed
        // and not just the look of the page.
        QCOMPARE(f.screen->shownTransaction()->status, TransactionStatus::deletionRequested);
    }

    // Goes through the same dialog twice, first cancelling and then agreeing, to show that a
    // cancelled attempt leaves the action usable.
    void sellerConfirmsThroughTheDialogAndThePageCloses() {
        DetailFixture f;
        f.ledger.append(withStatus(owing(31, 50000), QStringLiteral("synced"), QStringLiteral("B")));
        f.open(31, true);
        // Attached before both attempts. The single signal counted at the end therefore also says
        // that cancelling did not close the page.
        QSignalSpy closed(f.screen, &TransactionDetailScreen::closeRequested);
        // The seller's view of a synced transaction the buyer created.
        QCOMPARE(f.shownActions(), QStringList({"confirm_tx", "dispute_tx", "request_delete", "sms_reminder"}));

        // "انصراف" changes nothing.
        f.button(QStringLiteral("confirm_tx"))->press();
        f.answer(false);
        // Counts every method on the path, so a read or a write of the status would both show.
        QCOMPARE(f.server.countOf(kMetadataPath), 0);

        f.button(QStringLiteral("confirm_tx"))->press();
        f.answer(true);
        QCOMPARE(f.snack(), TxDetailTexts::saved);
        QCOMPARE(closed.size(), 1);
        // The server receives the new status in the body, "confirmed", and not the name of the
        // button that was pressed.
        QCOMPARE(f.lastBodyTo(kMetadataPath).value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    }

    // The sale has no installments, so the deletion is decided without any payment in play. The
    // viewer is "B" and the creator "S": the buyer answers a request on the seller's record.
    void buyerApprovesTheSellersDeletion() {
        DetailFixture f;
        f.ledger.append(withStatus(record(40, QStringLiteral("B"), 50000), QStringLiteral("deletion_requested"),
                                   QStringLiteral("S")));
        f.open(40, false, std::nullopt, QStringLiteral("B"));
        QSignalSpy closed(f.screen, &TransactionDetailScreen::closeRequested);
        f.button(QStringLiteral("approve_delete"))->press();
        f.answer(true);
        QCOMPARE(f.snack(), TxDetailTexts::deleted);
        QCOMPARE(OverlayHost::of(&f.window)->currentSnackBar()->data().background,
                 std::optional<QColor>(QColor::fromRgba(0xFFE74C3C)));
        QCOMPARE(closed.size(), 1);
        // The sale's number is part of the path: 40 gives /40/approve-deletion. Exactly one
        // request is expected for one press.
        QCOMPARE(f.server.countOf(kLedgerPath + QStringLiteral("/40/approve-deletion"), "POST"), 1);
    }

    // The opposite of the confirming test: the same kind of press, but the server says no, and
    // neither the page nor the button may be lost.
    void aRefusedActionKeepsThePage() {
        DetailFixture f;
        f.ledger.append(
            withStatus(record(31, QStringLiteral("B"), 50000), QStringLiteral("synced"), QStringLiteral("B")));
        f.open(31, true);
        QSignalSpy closed(f.screen, &TransactionDetailScreen::closeRequested);
        // An enqueued answer serves one request and goes ahead of the standing one, so the refusal
        // meets the dispute and nothing after it.
        f.server.enqueue("POST", kMetadataPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 500));
        f.button(QStringLiteral("dispute_tx"))->press();
        f.answer(true);
        QVERIFY(!f.snack().isEmpty());
        // A message alone is not enough, since success has one as well; it must not be the text
        // for a saved change.
        QVERIFY(f.snack() != TxDetailTexts::saved);
        QCOMPARE(closed.size(), 0);
        // The button has to be ready for another try: an action that stayed busy after the failure
        // would leave the seller stuck on the page.
        QVERIFY(f.button(QStringLiteral("dispute_tx"))->isPressable());
    }

    // The first two installments count as overdue on the fixture's clock and the third, due in
    // May, does not. 3000000 + 2000000 = 5000000 rials, which the sheet shows and sends as 500000
    // toman. The due date given is that of the oldest one, 1 March.
    void theReminderSumsTheOverdueInstallments() {
        DetailFixture f;
        const QString path = QStringLiteral("/api/v1/notifications/sms/reminder");
        // The standing answer for the path. The refusal enqueued further down goes before it once,
        // and the second send falls through to this one.
        f.server.on("POST", path, ScriptedResponse::json(QJsonObject{}));
        f.ledger.append(record(31, QStringLiteral("B"), 9000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-03-10T08:00:00Z")),
                                          installment(3, 4000000, QStringLiteral("2024-05-01T08:00:00Z"))}));
        f.open(31, true);
        f.button(QStringLiteral("sms_reminder"))->press();
        GlassModalRoute *route = f.dialog();
        QVERIFY(route);
        auto *sheet = route->content()->findChild<SmsReminderSheet *>();
        // findChild looks at descendants and leaves out the object it is called on, so when the
        // route's content is the sheet itself it has to be cast.
        if (!sheet) sheet = qobject_cast<SmsReminderSheet *>(route->content());
        QVERIFY(sheet);
        QCOMPARE(sheet->amountText(), QStringLiteral("۵۰۰٬۰۰۰ تومان"));
        QCOMPARE(sheet->dueDate().toDate(), QDate(2024, 3, 1));

        // A refused send keeps the sheet ready to send again.
        f.server.enqueue("POST", path,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 500));
        awaitTask(sheet->send());
        QVERIFY(route->isOpen());
        QVERIFY(!sheet->isSending());
        // Removes the message of the refused send. Otherwise snack() below could pick up that
        // older bar and not the one for the send that worked.
        OverlayHost::of(&f.window)->clearSnackBars();

        awaitTask(sheet->send());
        QCOMPARE(f.snack(), SmsReminderSheet::sent);
        const QJsonObject body = f.lastBodyTo(path);
        // The request is in toman like the text on the sheet: 5000000 rials in the ledger become
        // 500000 here.
        QCOMPARE(body.value(QStringLiteral("amount")).toInteger(), 500000);
        QCOMPARE(body.value(QStringLiteral("buyer_hash")).toString(), QStringLiteral("B"));
        // The refused send counts as well: one refused and one accepted make two.
        QCOMPARE(f.server.countOf(path, "POST"), 2);
    }

    // Follows one payment the whole way: the button on the second installment's row, the sheet,
    // the request, and the row again after the page has read the sale anew.
    void sellerRecordsAnInstallmentPayment() {
        DetailFixture f;
        f.ledger.append(record(31, QStringLiteral("B"), 5000000,
                               QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z")),
                                          installment(2, 2000000, QStringLiteral("2024-04-10T08:00:00Z"))}));
        f.open(31, true);
        QVERIFY(f.button(QStringLiteral("record_payment_2")));
        auto *row = f.screen->findChild<QLabel *>(QStringLiteral("tx-installment-2"));
        QVERIFY(row);
        // The note is there before the payment and must be gone afterwards; checking it first
        // keeps the later check from passing on a row that never had it.
        QVERIFY(row->text().contains(TxDetailTexts::awaitingDeclaration));
        f.button(QStringLiteral("record_payment_2"))->press();
        GlassModalRoute *route = f.dialog();
        QVERIFY(route);
        auto *sheet = qobject_cast<InstallmentPaymentSheet *>(route->content());
        if (!sheet) sheet = route->content()->findChild<InstallmentPaymentSheet *>();
        QVERIFY(sheet);
        // Only the tracking number is typed. The method, the amount and the time sent are what the
        // sheet starts with.
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));
        sheet->submit();
        // Both parts are needed: the request shows that the payment left, the finished loading
        // that no read of the page is still running when the row is looked at.
        processEventsUntil([&f] { return f.server.countOf(kPaymentPath, "POST") == 1 && !f.screen->isLoading(); });
        const QJsonObject body = f.lastBodyTo(kPaymentPath);
        QCOMPARE(body.value(QStringLiteral("payment_method")).toString(), QStringLiteral("card_to_card"));
        QCOMPARE(body.value(QStringLiteral("installment_number")).toInt(), 2);
        // The sheet proposes the amount of the installment it was opened from, 2000000 of the
        // 5000000 rials, and not the whole sale.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 2000000);
        // The trailing Z marks the time as UTC, so the server need not know the device's time
        // zone.
        QVERIFY(body.value(QStringLiteral("paid_at")).toString().endsWith(QLatin1Char('Z')));
        // Read again: the declared installment offers no second recording.
        processEventsUntil([&f] { return !f.button(QStringLiteral("record_payment_2")); });
        QVERIFY(!f.button(QStringLiteral("record_payment_2")));
        // The recorded payment stands on its row, the note gone.
        row = f.screen->findChild<QLabel *>(QStringLiteral("tx-installment-2"));
        QVERIFY(row);
        QVERIFY(!row->text().contains(TxDetailTexts::awaitingDeclaration));
        // The seller typed 4455 and the row says SRV-۴۴۵۵, so the row shows the payment as the
        // server holds it and not what was entered on the sheet. The letters stay as they are and
        // the digits become Persian.
        QVERIFY(row->text().contains(QStringLiteral("کارت به کارت · SRV-۴۴۵۵")));
    }

    // A payment whose answer was lost: while it goes the sheet says it is working; then it
    // says the payment may have been recorded, never that it was not. Pressed again, the
    // server's copy is read first and, the payment still not there, the seller is asked
    // before anything is sent: «not now» sends nothing and keeps his entries; sending all the
    // same goes once more.
    void aLostPaymentIsSentAgainOnlyWhenTheSellerAsks() {
        DetailFixture f;
        f.ledger.append(owing(31, 50000));
        // Only 640 high, so the form does not fit and has to scroll. The check on the working line
        // further down depends on this.
        f.window.resize(1280, 640);
        // The sale is in the seller's ledger on the device too, as after any pull.
        QCOMPARE(awaitTask(f.ledgerService->pullAndMerge()), 1);
        f.open(31, true);
        f.button(QStringLiteral("record_payment_1"))->press();
        auto *sheet = awaitInTopRoute<InstallmentPaymentSheet>(&f.window);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));
        // Hidden before the first sending, so seeing it later can be put down to the submit.
        // isVisibleTo asks about the sheet alone and does not depend on the window being on
        // screen.
        QVERIFY(!sheet->workingLine()->isVisibleTo(sheet));
        // The server keeps nothing of the first sending, and its connection closes unanswered.
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        // Meets the first sending only; the later one gets the server's usual answer and is
        // recorded.
        f.server.enqueue("POST", kPaymentPath, lost);
        sheet->submit();
        // Checked straight after submit(), with no events processed in between: the sheet has to
        // say it is busy before any answer could come, or a second tap could slip in.
        QVERIFY(sheet->isSubmitting());
        QVERIFY(sheet->workingLine()->isVisibleTo(sheet));
        // In view, under the button, in a window lower than the form.
        auto *area = sheet->findChild<QScrollArea *>();
        QVERIFY(area);
        // Translated into the viewport's coordinates, where a line scrolled out of sight lies
        // outside the rectangle. contains() asks for the whole line, so one half cut off fails
        // too.
        const QRect working(sheet->workingLine()->mapTo(area->viewport(), QPoint(0, 0)), sheet->workingLine()->size());
        QVERIFY2(area->viewport()->rect().contains(working), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5 high")
                                                                            .arg(working.x())
                                                                            .arg(working.y())
                                                                            .arg(working.width())
                                                                            .arg(working.height())
                                                                            .arg(area->viewport()->height())));
        QCOMPARE(f.snack(), ErrorTexts::paymentMayBeRecorded());
        QVERIFY(!sheet->isSubmitting());
        QVERIFY(!sheet->workingLine()->isVisibleTo(sheet));
        // The lost answer is not followed by a sending of the app's own accord, which could record
        // the payment twice.
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);

        // The payment sheet is a route as well, so an open route is not yet the question. It
        // counts only when the button to send again is found in it; otherwise the result is null
        // and the wait goes on.
        const auto ask = [&f] {
            GlassModalRoute *route = f.dialog();
            return route && route->content()->findChild<QWidget *>(QStringLiteral("paymentSendAgain")) ? route
                                                                                                       : nullptr;
        };
        // Reads made while the page opened are already counted, so the check below asks for more
        // than this number and not for a fixed one.
        const int copyReads = f.server.countOf(kLedgerPath + QStringLiteral("/31"), "GET");
        sheet->submit();
        QVERIFY(processEventsUntil([&] { return ask() != nullptr; }));
        QVERIFY(f.server.countOf(kLedgerPath + QStringLiteral("/31"), "GET") > copyReads);
        // Still one: the question stands before the second request and not after it.
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        ask()->content()->findChild<TextActionButton *>(QStringLiteral("paymentSendAgainCancel"))->click();
        // Cancelling has to end the submission too, otherwise the sheet could not be submitted
        // again below.
        QVERIFY(processEventsUntil([sheet] { return !sheet->isSubmitting(); }));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QCOMPARE(sheet->trackingField()->text(), QStringLiteral("4455"));

        // An earlier refusal is not remembered: the same press brings the same question, and this
        // time it is answered with yes.
        sheet->submit();
        QVERIFY(processEventsUntil([&] { return ask() != nullptr; }));
        ask()->content()->findChild<GlassFilledButton *>(QStringLiteral("paymentSendAgain"))->tap();
        // Recorded: the sheet closes.
        QVERIFY(processEventsUntil([&f] { return OverlayHost::of(&f.window)->topRoute() == nullptr; }));
        // The lost sending and the one agreed to make two; the cancelled attempt between them
        // added nothing.
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
    }

    // A payment whose answer was lost is filed late by the server and refused by the buyer; the
    // seller, still on the sheet, records the installment again. The refused payment is not
    // the one he is recording: no question, one new request, and the sheet says the payment
    // is recorded only once that request is answered.
    void aRefusedPaymentIsRecordedAgainOnItsOwnAnswer() {
        DetailFixture f;
        f.ledger.append(owing(31, 50000));
        QCOMPARE(awaitTask(f.ledgerService->pullAndMerge()), 1);
        f.open(31, true);
        f.button(QStringLiteral("record_payment_1"))->press();
        auto *sheet = awaitInTopRoute<InstallmentPaymentSheet>(&f.window);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));
        ScriptedResponse lost = ScriptedResponse::json(QJsonObject{});
        lost.dropConnection = true;
        f.server.enqueue("POST", kPaymentPath, lost);
        sheet->submit();
        QCOMPARE(f.snack(), ErrorTexts::paymentMayBeRecorded());
        // The snack bar may show before the sheet is free again, and the second submit further
        // down needs a free sheet.
        QVERIFY(processEventsUntil([sheet] { return !sheet->isSubmitting(); }));

        // Filed seconds later, then refused: the copy still lists it, the installment unpaid.
        QJsonObject held = f.ledger.at(0).toObject();
        QJsonObject late = payment(f.nextPaymentId++, 1, 50000);
        late.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
        held.insert(QStringLiteral("payments"), QJsonArray{late});
        f.ledger.replace(0, RepoFixture::withInstallmentStatus(held, 1, QStringLiteral("pending")));
        // The next payment is filed at once and answered 5 s later.
        f.server.on("POST", kPaymentPath, [&f](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            QJsonObject taken = payment(f.nextPaymentId++, 1, body.value(QStringLiteral("amount_rials")).toInteger());
            taken.insert(QStringLiteral("recorded_by_role"), QStringLiteral("seller"));
            taken.insert(QStringLiteral("tracking_number"), body.value(QStringLiteral("tracking_number")));
            QJsonObject sale = f.ledger.at(0).toObject();
            QJsonArray payments = sale.value(QStringLiteral("payments")).toArray();
            // Appended to the refused one, so the sale lists two payments for installment 1, and
            // the app cannot simply take the first it finds.
            payments.append(taken);
            sale.insert(QStringLiteral("payments"), payments);
            f.ledger.replace(0, RepoFixture::withInstallmentStatus(sale, 1, QStringLiteral("declared")));
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), taken}})
                .after(std::chrono::seconds(5));
        });
        // Looks at the top route as it is, without waiting for one: it is called over and over
        // while events are processed and must also be able to say no at once.
        const auto asked = [&f] {
            GlassModalRoute *route = OverlayHost::of(&f.window)->topRoute();
            return route && route->content()->findChild<QWidget *>(QStringLiteral("paymentSendAgain"));
        };
        const auto recordedSaid = [&f] {
            GlassSnackBar *bar = OverlayHost::of(&f.window)->currentSnackBar();
            return bar && bar->message() == PaymentTexts::paymentRecorded;
        };
        // A different number from the lost sending, so the body checked below can only belong to
        // the new request.
        sheet->trackingField()->lineEdit()->clear();
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("5566"));
        sheet->submit();
        // Ends on whichever comes first, the question or the second request. The next line then
        // tells which it was; waiting for the request alone would just time out if the question
        // appeared.
        QVERIFY(processEventsUntil([&f, &asked] { return asked() || f.server.countOf(kPaymentPath, "POST") == 2; }));
        QVERIFY(!asked());
        QVERIFY(sheet->isSubmitting());
        // The ledger already lists the new payment as declared, but its answer is still held. A
        // sheet that judged by the server's copy would announce success here.
        QVERIFY(!recordedSaid());
        QCOMPARE(f.lastBodyTo(kPaymentPath).value(QStringLiteral("tracking_number")).toString(),
                 QStringLiteral("5566"));
        // Exactly the delay of the held answer, which makes it due.
        f.clock.advance(std::chrono::seconds(5));
        QVERIFY(processEventsUntil([&f] { return OverlayHost::of(&f.window)->topRoute() == nullptr; }));
        QVERIFY(processEventsUntil(recordedSaid));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 2);
    }

    // A server that answers every request 20 s after it came: the sheet closes on the
    // payment's own answer (within one request after it), and what follows the payment (the
    // page read again, the wallet's schedule, the ledger pulled) goes on after it.
    void aSlowServerClosesTheSheetOnThePaymentsAnswer() {
        DetailFixture f;
        f.ledger.append(owing(31, 50000));
        // Gives the buyer's wallet a pending entry for installment 1 of sale 31; that it turns to
        // declared is one of the signs looked for at the end.
        f.addSchedule(QStringLiteral("B"), 31, 1, QStringLiteral("pending"));
        QCOMPARE(awaitTask(f.ledgerService->pullAndMerge()), 1);
        f.open(31, true);
        f.button(QStringLiteral("record_payment_1"))->press();
        auto *sheet = awaitInTopRoute<InstallmentPaymentSheet>(&f.window);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->trackingField()->lineEdit(), QStringLiteral("4455"));

        const std::chrono::seconds late(20);
        // Set after the pull and the page's first read, so those run at full speed and only what
        // happens from the sheet on is slow.
        f.server.answerEveryRequestAfter(late);
        QList<QDateTime> answers;
        std::optional<QDateTime> paymentAnswered;
        bool slow = true;
        QObject listening; // goes before what it writes to
        // Notes for each request when its answer falls due: one that comes at second 0 is due at
        // second 20. The time of the payment's own answer is kept apart, since closing is measured
        // from it.
        QObject::connect(&f.server, &StandInServer::requestReceived, &listening, [&](const RecordedRequest &r) {
            if (!slow) return;
            answers.append(f.clock.now().addSecs(late.count()));
            if (r.path == kPaymentPath) paymentAnswered = answers.last();
        });
        // Time moves on to each held answer, as the server holds it, once every call on its way
        // has reached the server (a call still on its way would see its time limit pass).
        const auto nextAnswer = [&] {
            std::optional<QDateTime> first;
            for (const QDateTime &at : std::as_const(answers))
                if (at > f.clock.now() && (!first || at < *first)) first = at;
            return first;
        };
        // The number of answers the server still owes. It equals the client's calls in flight
        // exactly when each of them has arrived at the server.
        const auto held = [&] {
            int count = 0;
            for (const QDateTime &at : std::as_const(answers))
                if (at > f.clock.now()) ++count;
            return count;
        };
        const auto sheetOpen = [&f] { return OverlayHost::of(&f.window)->topRoute() != nullptr; };
        // Moves the clock from one held answer to the next while the condition holds. The 40 steps
        // are a limit, so a condition that stays true ends in a failed check and not in an endless
        // loop. If the calls do not settle, it returns early and leaves the verdict to the caller.
        const auto runClockWhile = [&](const std::function<bool()> &waiting) {
            for (int step = 0; step < 40 && waiting(); ++step) {
                if (!processEventsUntil(
                        [&] { return !waiting() || (held() > 0 && held() == f.client->callsInFlight()); }))
                    return;
                // Also reached when the condition has just ended, so the clock may move once more,
                // to the next held answer, before the loop stops. The time limit below has room
                // for that step.
                if (const std::optional<QDateTime> next = nextAnswer())
                    f.clock.advance(std::chrono::milliseconds(f.clock.now().msecsTo(*next)));
            }
        };
        sheet->submit();
        runClockWhile(sheetOpen);
        QVERIFY(!sheetOpen());
        QVERIFY(paymentAnswered);
        // With the payment answered at second 20 the sheet has to be closed by second 40, one
        // request's length later.
        QVERIFY2(
            f.clock.now() <= paymentAnswered->addSecs(late.count()),
            qPrintable(
                QStringLiteral("closed %1 s after the payment's answer").arg(paymentAnswered->secsTo(f.clock.now()))));
        QCOMPARE(f.server.countOf(kPaymentPath, "POST"), 1);
        QVERIFY(processEventsUntil([&f] {
            GlassSnackBar *bar = OverlayHost::of(&f.window)->currentSnackBar();
            return bar && bar->message() == PaymentTexts::paymentRecorded;
        }));

        // What follows goes on: the wallet's schedule is declared, the page reads the payment.
        // The server answers at once from now on; what it holds still comes when it is due.
        f.server.answerEveryRequestAfter(std::chrono::milliseconds(0));
        // Stops the noting of due times. A request answered at once but listed as held would raise
        // held() above the calls in flight, and the two counts would not meet again until its
        // noted time had passed.
        slow = false;
        // True while any of the three is outstanding: the wallet's entry not yet declared, the
        // page still reading, or the button to record installment 1 still offered.
        const auto following = [&f] {
            return f.wallet[0].value(QStringLiteral("status")).toString() != QLatin1String("declared") ||
                   f.screen->isLoading() || f.button(QStringLiteral("record_payment_1"));
        };
        runClockWhile(following);
        QVERIFY(!following());
        // Lets the answers still held arrive and the last calls end, so that none is under way
        // when the fixture is taken apart.
        runClockWhile([&] { return held() > 0 || f.client->callsInFlight() > 0; });
    }

    // A payment's tracking number reads in Persian digits on its installment's tile, on the
    // seller's page and on the buyer's, in a phone's window and on the desktop: the paid
    // installment's payment line and the declared one's payment under review alike.
    void trackingNumbersReadInPersianDigits_data() {
        QTest::addColumn<bool>("sellerView");
        QTest::addColumn<int>("width");
        for (const bool seller : {true, false})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", seller ? "seller" : "buyer", width) << seller << width;
    }
    void trackingNumbersReadInPersianDigits() {
        QFETCH(bool, sellerView);
        QFETCH(int, width);
        DetailFixture f;
        // Done before open(), so the page is built for this width from the start and not resized
        // later.
        f.window.resize(width, 900);
        // Takes the payment by value and returns the completed copy. Both payments get the same
        // bank, method and recorder, so their lines differ in the tracking number alone.
        const auto byCard = [](QJsonObject json, const QString &tracking) {
            json.insert(QStringLiteral("bank_code"), QStringLiteral("mellat"));
            json.insert(QStringLiteral("payment_method"), QStringLiteral("card_to_card"));
            json.insert(QStringLiteral("tracking_number"), tracking);
            json.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
            return json;
        };
        // One installment paid and one declared, because the two may take their payment line by
        // different ways. The amounts add up: 2000000 + 3000000 = 5000000 rials.
        QJsonObject tx = record(
            31, QStringLiteral("B"), 5000000,
            QJsonArray{installment(1, 2000000, QStringLiteral("2024-03-01T08:00:00Z"), QStringLiteral("paid")),
                       installment(2, 3000000, QStringLiteral("2024-04-01T08:00:00Z"), QStringLiteral("declared"))});
        tx.insert(QStringLiteral("payments"), QJsonArray{byCard(payment(70, 1, 2000000), QStringLiteral("784512")),
                                                         byCard(payment(71, 2, 3000000), QStringLiteral("TR-6031"))});
        f.ledger.append(tx);
        f.open(31, sellerView, std::nullopt, sellerView ? QStringLiteral("S") : QStringLiteral("B"));
        // The second number mixes letters and digits: TR-6031 becomes TR-۶۰۳۱, with only the
        // figures changed.
        const QList<QPair<int, QString>> shown{{1, QStringLiteral("بانک ملت · کارت به کارت · ۷۸۴۵۱۲")},
                                               {2, QStringLiteral("بانک ملت · کارت به کارت · TR-۶۰۳۱")}};
        for (const auto &[number, line] : shown) {
            auto *tile = f.screen->findChild<QWidget *>(QStringLiteral("tx-installment-tile-%1").arg(number));
            QVERIFY(tile);
            QStringList texts;
            // Gathers every label of the tile, so the test does not depend on which of them
            // carries the payment line.
            for (const QLabel *label : tile->findChildren<QLabel *>()) texts << label->text();
            const QString all = texts.join(QLatin1Char('\n'));
            QVERIFY2(all.contains(line), qPrintable(all));
        }
    }

    // A payment recorded without a bank or without a tracking number leaves that part out
    // with its separator: its line on the installment's tile begins and ends with a value,
    // on a paid installment and under review alike.
    void aPaymentLineSeparatesOnlyWhatItHas_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("no bank, paid") << ""
                                       << "784512"
                                       << "paid" << QStringLiteral("کارت به کارت · ۷۸۴۵۱۲");
        QTest::newRow("no bank, under review") << ""
                                               << "784512"
                                               << "declared" << QStringLiteral("کارت به کارت · ۷۸۴۵۱۲");
        QTest::newRow("no tracking, paid") << "mellat"
                                           << ""
                                           << "paid" << QStringLiteral("بانک ملت · کارت به کارت");
        QTest::newRow("neither, under review") << ""
                                               << ""
                                               << "declared" << QStringLiteral("کارت به کارت");
    }
    // Checks the expected line itself and, apart from that, that no line of the tile has a
    // separator with nothing beside it.
    void aPaymentLineSeparatesOnlyWhatItHas() {
        QFETCH(QString, bank);
        QFETCH(QString, tracking);
        QFETCH(QString, status);
        QFETCH(QString, line);
        DetailFixture f;
        QJsonObject paid = payment(70, 1, 2000000);
        // A payment without a bank lacks the key altogether, while tracking_number is put into the
        // record in every row.
        if (!bank.isEmpty()) paid.insert(QStringLiteral("bank_code"), bank);
        paid.insert(QStringLiteral("payment_method"), QStringLiteral("card_to_card"));
        paid.insert(QStringLiteral("tracking_number"), tracking);
        paid.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
        QJsonObject tx = record(31, QStringLiteral("B"), 2000000,
                                QJsonArray{installment(1, 2000000, QStringLiteral("2024-03-01T08:00:00Z"), status)});
        tx.insert(QStringLiteral("payments"), QJsonArray{paid});
        f.ledger.append(tx);
        f.open(31, true);
        auto *tile = f.screen->findChild<QWidget *>(QStringLiteral("tx-installment-tile-1"));
        QVERIFY(tile);
        QStringList lines;
        // One label may hold several lines. They are split so that each can be compared whole: a
        // stray separator at either end would make the line differ from the expected one, which a
        // search within the text would miss.
        for (const QLabel *label : tile->findChildren<QLabel *>()) lines << label->text().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
        const QString dot = QStringLiteral("·");
        for (const QString &shown : std::as_const(lines)) {
            const QString text = shown.trimmed();
            // Trimming first lets a separator followed by a space count as the end of the line.
            // The last part catches two separators with only a space between them, the trace of a
            // value left out in the middle.
            QVERIFY2(!text.startsWith(dot) && !text.endsWith(dot) && !text.contains(dot + QLatin1Char(' ') + dot),
                     qPrintable(shown));
        }
    }

    // A sale whose description came empty shows no note caption among its facts.
    void anEmptyDescriptionShowsNoNoteCaption_data() {
        QTest::addColumn<QString>("description");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
    }
    void anEmptyDescriptionShowsNoNoteCaption() {
        QFETCH(QString, description);
        DetailFixture f;
        QJsonObject tx = record(31, QStringLiteral("B"), 2000000,
                                QJsonArray{installment(1, 2000000, QStringLiteral("2024-03-01T08:00:00Z"))});
        tx.insert(QStringLiteral("description"), description);
        f.ledger.append(tx);
        f.open(31, true);
        auto *facts = f.screen->findChild<QWidget *>(QStringLiteral("tx-facts"));
        QVERIFY(facts);
        QStringList texts;
        for (const QLabel *label : facts->findChildren<QLabel *>()) texts << label->text();
        // Looks for a label whose whole text is the caption, among the facts only. On failure the
        // message lists the texts that were found.
        QVERIFY2(!texts.contains(TxDetailTexts::noteLabel), qPrintable(texts.join(QStringLiteral(" | "))));
    }

    // The answer to the first confirm is held back for a second, and in that time both the same
    // button and its opposite are pressed.
    void aSecondConfirmWhileTheFirstRunsSendsNothing() {
        DetailFixture f;
        QJsonObject declared = payment(70, 1, 3000000);
        declared.insert(QStringLiteral("recorded_by_role"), QStringLiteral("buyer"));
        QJsonObject tx = record(
            31, QStringLiteral("B"), 3000000,
            QJsonArray{installment(1, 3000000, QStringLiteral("2024-03-01T08:00:00Z"), QStringLiteral("declared"))});
        tx.insert(QStringLiteral("payments"), QJsonArray{declared});
        f.ledger.append(tx);
        f.server.enqueue("POST", kConfirmPath, ScriptedResponse::json(QJsonObject{}).after(std::chrono::seconds(1)));
        f.open(31, true);
        const QString key = QStringLiteral("confirm_payment_1");
        QVERIFY(f.button(key));
        // A declared payment waits for the seller's verdict, so the row offers to confirm it and
        // not to record another.
        QVERIFY(!f.button(QStringLiteral("record_payment_1")));
        f.button(key)->press();
        // The first request must have reached the server before the second press; only then does
        // the test really press into a running action.
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kConfirmPath, "POST") == 1; }));
        QVERIFY(f.screen->isActionBusy(key));
        f.button(key)->press();
        // Rejecting has a button and a path of its own, yet it decides on the same payment, so it
        // has to be held back while the confirmation runs.
        f.screen->findChild<AppButton *>(QStringLiteral("reject_payment_1"))->press();
        // Two seconds, past the one second for which the answer is held.
        f.clock.advance(std::chrono::seconds(2));
        QCOMPARE(f.snack(), TxDetailTexts::saved);
        // Counted after the success message, so a request caused by the later presses would have
        // had time to arrive.
        QCOMPARE(f.server.countOf(kConfirmPath, "POST"), 1);
        QCOMPARE(f.server.countOf(kRejectPath, "POST"), 0);
    }

    void aDocumentThatCannotBeMadeSaysSo_data() {
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<QString>("message");
        QTest::newRow("invoice") << true << TxDetailTexts::invoiceFailed;
        QTest::newRow("receipt") << false << TxDetailTexts::receiptFailed;
    }
    // One body serves both documents: the flag picks the button, its tip and the document asked
    // for, and the message is the one for that document.
    void aDocumentThatCannotBeMadeSaysSo() {
        QFETCH(bool, invoice);
        QFETCH(QString, message);
        DetailFixture f;
        f.ledger.append(owing(31, 50000));
        f.open(31, true);
        auto *button =
            f.screen->findChild<QWidget *>(invoice ? QStringLiteral("tx-invoice") : QStringLiteral("tx-receipt"));
        // The button has to be there although the document will fail; the null test comes first so
        // that a missing button fails the check and does not crash it.
        QVERIFY(button && button->isVisibleTo(&f.window));
        QCOMPARE(button->toolTip(), invoice ? TxDetailTexts::invoiceTip : TxDetailTexts::receiptTip);
        // Without the signed-in account's services nothing can be built.
        AppContainer::instance().container = nullptr;
        awaitTask(f.screen->shareDocument(invoice));
        QCOMPARE(f.snack(), message);
    }

    // Three sources in order of preference: the record as read, the copy handed over, and a
    // message when there is neither.
    void theLoadedRecordOrTheHandedOneOrAMessage() {
        DetailFixture f;
        // No such record and nothing handed over.
        f.open(77, true);
        QCOMPARE(f.screen->message(), TxDetailTexts::notFound);

        // A failed read works on the handed-over transaction.
        DetailFixture g;
        // The pattern covers the reading of any single sale, and as a standing answer it also
        // refuses repeated attempts.
        g.server.on("GET", kLedgerPath + QStringLiteral("/*"), ScriptedResponse::json(QJsonObject{}, 500));
        g.ledger.append(record(31, QStringLiteral("B"), 50000));
        // Differs from the ledger on purpose: 7000 is neither the ledger's 50000 nor a tenth of
        // it, so the amount shown tells which copy the page works on.
        Transaction handed;
        handed.id = 31;
        handed.counterpartyHash = QStringLiteral("B");
        handed.amount = 7000;
        handed.status = TransactionStatus::confirmed;
        g.open(31, true, handed);
        QVERIFY(g.screen->shownTransaction());
        QCOMPARE(g.screen->shownTransaction()->amount, 7000.0);
        // A failed read is not reported as the page's message as long as there is a transaction to
        // show.
        QVERIFY(g.screen->message().isEmpty());
    }
};

// Registers the class with the test program. The moc file is included after it because a class
// with Q_OBJECT that is declared in a source file, and not in a header, needs its generated code
// in the same file.
TESSARO_TEST(TransactionDetailTest)
#include "transaction_detail_test.moc"
