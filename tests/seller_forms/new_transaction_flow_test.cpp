/*
 * Drives NewTransactionForm directly, with no screen, over the fixture's repository and scripted
 * server. Each test fills the form through its setters and numpad keys, hands submit() a plan, and
 * checks three things against each other: the outcome, the form's state and what the server
 * received. The save is a coroutine, so several tests hold its task unfinished to press again or
 * leave the form in the middle. The last test calls installmentsForSave() alone, without a form.
 */
#include "form_fixture.h"

#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/providers/new_transaction_form.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QSignalSpy>

using namespace formtest;

namespace {

// Holds the connection check until it is opened.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Taken by value, so the coroutine keeps its own pointer while it is suspended. A gate that is
// already gone lets the check through at once instead of waiting for a signal that cannot come.
QCoro::Task<void> passGate(QPointer<Gate> gate) {
    if (gate) co_await qCoro(gate.data(), &Gate::opened);
}

GoodsLineDraft line(const QString &title, int quantity, double unitPrice) {
    GoodsLineDraft d;
    // An empty title gives a line with a quantity and price but no product, which counts as
    // started but incomplete.
    if (!title.isEmpty()) {
        d.productId = 1;
        d.title = title;
    }
    d.quantity = quantity;
    d.unitPrice = unitPrice;
    return d;
}

// The plan as the editor holds it while it is off, on the day the form opened.
NewTransactionPlan planOff(const NewTransactionForm &form) {
    NewTransactionPlan plan;
    // The first date must be the form's opening day, because the single installment of a
    // switched-off plan is then due at the opening moment rather than at midnight.
    plan.firstDate = JalaliDate::fromDateTime(form.openedAt());
    return plan;
}

void keys(NewTransactionForm &form, const QStringList &pressed) {
    for (const QString &k : pressed) form.pressKey(k);
}

} // namespace

// The new-transaction form's flow without its page.
class NewTransactionFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDraftIsSavedAsTypedAndStaysUntilThePageCloses() {
        FormFixture f;
        // repositoryOf() goes through the container, so the form gets the repository the fixture
        // put there.
        NewTransactionForm form(customer(), NewTransactionForm::repositoryOf(&f.container));
        QVERIFY(!form.state().isPressable());
        form.setType(TransactionType::credit);
        form.setBusinessType(TransactionBusinessType::service);
        // For a service the detail note becomes the pushed description, trimmed; the separate
        // description set below is not sent.
        form.setDetailNote(QStringLiteral("  تعمیر یخچال "));
        form.setDescription(QStringLiteral("توضیح دیگر"));
        // The keys append text: "5", "0" and "000" make "50000".
        keys(form, {"5", "0", "000"});
        QCOMPARE(form.state().amountText, QStringLiteral("50000"));
        QVERIFY(form.state().isReady());
        QVERIFY(form.state().isPressable());

        // The task runs up to its first wait as soon as it is created, so `submitting` is already
        // set on the next line without turning the event loop.
        QCoro::Task<NewTransactionOutcome> saving = form.submit(planOff(form));
        // One save at a time: the button takes no press while it runs.
        QVERIFY(form.state().submitting);
        QVERIFY(!form.state().isPressable());
        // The second submit is awaited while the first is still held, and ends as ignored without
        // a push of its own; the single ledger post below confirms it.
        QCOMPARE(awaitTask(form.submit(planOff(form))).kind, NewTransactionOutcome::Kind::ignored);
        const NewTransactionOutcome outcome = awaitTask(std::move(saving));

        QCOMPARE(outcome.kind, NewTransactionOutcome::Kind::saved);
        QCOMPARE(outcome.message, NewTxTexts::saved);
        QVERIFY(!form.state().submitting);
        QCOMPARE(f.ledgerPosts(), 1);
        const QJsonObject body = f.lastBodyTo(kLedgerPath);
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("credit"));
        QCOMPARE(body.value(QStringLiteral("business_type")).toString(), QStringLiteral("service"));
        // The form counts in tomans and the push in rials, ten to the toman: 50000 becomes 500000.
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 500000);
        QCOMPARE(body.value(QStringLiteral("counterparty_hash")).toString(), customer().hashId);
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("تعمیر یخچال"));
        // A plan that is off still sends one installment, for the whole amount.
        QCOMPARE(body.value(QStringLiteral("installments")).toArray().size(), 1);
    }

    void keptLinesDecideTheAmountWhileGoodsAreChosen() {
        FormFixture f;
        NewTransactionForm form(customer(), NewTransactionForm::repositoryOf(&f.container));
        // A typed amount comes first, to show that an untouched line leaves it alone and that
        // complete lines replace it.
        keys(form, {"7"});
        // An untouched line keeps nobody's amount.
        form.setLines({GoodsLineDraft()});
        QCOMPARE(form.state().amountText, QStringLiteral("7"));
        // 2 x 1000 + 1 x 500.4 = 2500.4, which the amount text shows as the whole number 2500.
        form.setLines({line(QStringLiteral("کتری"), 2, 1000), line(QStringLiteral("سماور"), 1, 500.4)});
        QCOMPARE(form.state().amountText, QStringLiteral("2500"));
        QVERIFY(form.state().amountFollowsLines());
        // Both a digit and "del" must be ignored here; if only one were, the text would end as 250
        // or 25009.
        keys(form, {"9", "del"});
        QCOMPARE(form.state().amountText, QStringLiteral("2500"));

        // Another business type hands the amount back to the numpad, goods takes it again.
        form.setBusinessType(TransactionBusinessType::rent);
        // The amount the lines gave stays as the starting text, so "9" is appended to 2500. The
        // lines themselves are kept, which is how goods can restore 2500 below.
        keys(form, {"9"});
        QCOMPARE(form.state().amountText, QStringLiteral("25009"));
        form.setBusinessType(TransactionBusinessType::goods);
        QCOMPARE(form.state().amountText, QStringLiteral("2500"));

        QCOMPARE(awaitTask(form.submit(planOff(form))).kind, NewTransactionOutcome::Kind::saved);
        const QJsonObject body = f.lastBodyTo(kLedgerPath);
        QCOMPARE(body.value(QStringLiteral("amount_rials")).toInteger(), 25000);
        QCOMPARE(body.value(QStringLiteral("line_items")).toArray().size(), 2);
    }

    // The outcome kind travels as an int column and is compared after the same cast. The rows fix
    // the order of the checks: started lines first, then the connection, then the plan.
    void whatStopsTheSaveIsSaidAndNothingIsSent_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("startedLine");
        QTest::addColumn<QString>("planProblem");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int refused = int(NewTransactionOutcome::Kind::refused);
        const int failed = int(NewTransactionOutcome::Kind::failed);
        const QString offlineText = QStringLiteral("اتصال شما با مشکل مواجه شده؛ لطفاً از سلامت اتصال خود مطمئن شوید");
        QTest::newRow("offline") << true << false << QString() << failed << offlineText;
        // The connection is checked before the plan is.
        QTest::newRow("offline, rows off") << true << false << QStringLiteral("rows") << failed << offlineText;
        // The plan's own problem text is expected back unchanged as the outcome's message.
        QTest::newRow("rows that do not add up")
            << false << false << QStringLiteral("rows") << failed << QStringLiteral("rows");
        // A started line is named at once, before the connection is checked.
        QTest::newRow("started line, offline")
            << true << true << QString() << refused << NewTxTexts::lineLacksProduct(1);
    }
    void whatStopsTheSaveIsSaidAndNothingIsSent() {
        QFETCH(bool, offline);
        QFETCH(bool, startedLine);
        QFETCH(QString, planProblem);
        QFETCH(int, kind);
        QFETCH(QString, message);
        FormFixture f;
        NewTransactionForm form(customer(), NewTransactionForm::repositoryOf(&f.container));
        if (startedLine) {
            // No title means no product, so the line gives no amount but is still started.
            form.setLines({line(QString(), 2, 1000)});
            // Pressable without an amount: the press says what the line lacks.
            QVERIFY(!form.state().isReady());
            QVERIFY(form.state().isPressable());
        } else {
            // Any amount would do; without one the submit would end as ignored before reaching the
            // connection or the plan.
            keys(form, {"5", "000"});
        }
        if (offline) f.connectivity.setOffline();
        NewTransactionPlan plan = planOff(form);
        if (!planProblem.isEmpty()) plan.problem = planProblem;
        const NewTransactionFormState before = form.state();
        // Counts requests of every kind, so a read sent before the refusal would be noticed as
        // well as a push.
        const int requests = int(f.server.requests().size());

        const NewTransactionOutcome outcome = awaitTask(form.submit(plan));
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.message, message);
        QCOMPARE(int(f.server.requests().size()), requests);
        // The form stays as it was, ready for another press.
        QCOMPARE(form.state(), before);
    }

    // Each form lacks exactly one of the two things a save needs. Both use the same fixture, so
    // the ledger count at the end covers both attempts.
    void nothingIsSavedWithoutACustomerOrAnAmount() {
        FormFixture f;
        NewTransactionForm noCustomer(std::nullopt, NewTransactionForm::repositoryOf(&f.container));
        keys(noCustomer, {"5"});
        QCOMPARE(awaitTask(noCustomer.submit(planOff(noCustomer))).kind, NewTransactionOutcome::Kind::ignored);
        NewTransactionForm noAmount(customer(), NewTransactionForm::repositoryOf(&f.container));
        QCOMPARE(awaitTask(noAmount.submit(planOff(noAmount))).kind, NewTransactionOutcome::Kind::ignored);
        QVERIFY(!noAmount.state().submitting);
        QCOMPARE(f.ledgerPosts(), 0);
    }

    void aFormLeftDuringTheConnectionCheckSavesNothing() {
        FormFixture f;
        Gate gate;
        QPointer<Gate> held(&gate);
        // The third argument replaces the form's connection check with one that waits for the
        // gate, which stops the save at a known point before anything is sent.
        NewTransactionForm form(customer(), NewTransactionForm::repositoryOf(&f.container),
                                [held] { return passGate(held); });
        keys(form, {"5", "000"});
        QCoro::Task<NewTransactionOutcome> saving = form.submit(planOff(form));
        // The order matters: submit first reaches the closed gate, the form is then disposed, and
        // only afterwards does the check succeed. The save has to notice on resuming that its form
        // is gone.
        form.dispose();
        Q_EMIT gate.opened();
        const NewTransactionOutcome outcome = awaitTask(std::move(saving));
        QCOMPARE(outcome.kind, NewTransactionOutcome::Kind::left);
        // Gives a push that was wrongly started the chance to arrive before the count is read.
        processEventsFor(0);
        QCOMPARE(f.ledgerPosts(), 0);
    }

    void aLateAnswerAfterLeavingChangesNothing() {
        FormFixture f;
        NewTransactionForm form(customer(), NewTransactionForm::repositoryOf(&f.container));
        keys(form, {"5", "000"});
        // The answer is held for two seconds of the fixture's clock, so it cannot arrive until the
        // test advances that clock.
        f.server.enqueue("POST", kLedgerPath,
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201)
                             .after(std::chrono::seconds(2)));
        QSignalSpy changed(&form, &NotifierBase::changed);
        QCoro::Task<NewTransactionOutcome> saving = form.submit(planOff(form));
        // Waiting for the post makes sure the form is left with the request already under way,
        // unlike the gate test, where nothing has been sent.
        QVERIFY(processEventsUntil([&] { return f.ledgerPosts() == 1; }));
        form.dispose();
        // State and signal count are taken after dispose(), so only what the late answer does can
        // make the comparisons below fail.
        const NewTransactionFormState left = form.state();
        const int changes = int(changed.size());
        f.clock.advance(std::chrono::seconds(2));
        const NewTransactionOutcome outcome = awaitTask(std::move(saving));
        QCOMPARE(outcome.kind, NewTransactionOutcome::Kind::left);
        QVERIFY(outcome.message.isEmpty());
        QCOMPARE(form.state(), left);
        QCOMPARE(int(changed.size()), changes);
    }

    // In `rows`, 0 stands for a row left empty. An empty list, with the plan on or off, gives a
    // single installment for the full 900.
    void theInstallmentsFollowThePlan_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("firstDayOffset"); // days after the opening day
        QTest::addColumn<QList<qint64>>("rows");
        QTest::addColumn<QList<double>>("amounts");
        QTest::newRow("off, opening day") << false << 0 << QList<qint64>{} << QList<double>{900};
        QTest::newRow("off, another day") << false << 3 << QList<qint64>{} << QList<double>{900};
        QTest::newRow("rows as entered") << true << 0 << QList<qint64>{500, 400} << QList<double>{500, 400};
        QTest::newRow("empty rows share the amount")
            << true << 0 << QList<qint64>{0, 600, 0} << QList<double>{300, 600, 300};
        QTest::newRow("on without rows") << true << 0 << QList<qint64>{} << QList<double>{900};
    }
    void theInstallmentsFollowThePlan() {
        QFETCH(bool, enabled);
        QFETCH(int, firstDayOffset);
        QFETCH(QList<qint64>, rows);
        QFETCH(QList<double>, amounts);
        // A time other than midnight, so that the opening moment and the start of the opening day
        // can be told apart in the due dates.
        const QDateTime opened(QDate(2024, 3, 20), QTime(10, 30));
        NewTransactionPlan plan;
        plan.enabled = enabled;
        plan.firstDate = JalaliDate::fromDateTime(opened.addDays(firstDayOffset));
        // Row i falls due i steps after the first date, so row 0 is due on the first date itself.
        for (int i = 0; i < rows.size(); ++i) plan.rows.append({rows.at(i), installmentDueDate(plan.firstDate, i)});
        const QList<Installment> saved = installmentsForSave(900, plan, opened);
        QCOMPARE(saved.size(), amounts.size());
        for (int i = 0; i < saved.size(); ++i) {
            QCOMPARE(saved.at(i).number, i + 1);
            QCOMPARE(saved.at(i).amount, amounts.at(i));
            QCOMPARE(saved.at(i).status, InstallmentStatus::pending);
        }
        // The opening day keeps the opening moment; any other day starts at its midnight.
        const QDateTime firstDue = firstDayOffset == 0 && !enabled ? opened : plan.firstDate.toLocalDateTime();
        // With the plan on, even the opening day counts from midnight: "rows as entered" expects
        // 20 March at 00:00, while "off, opening day" expects 10:30.
        QCOMPARE(saved.first().dueDate, firstDue);
        if (!rows.isEmpty()) QCOMPARE(saved.last().dueDate, plan.rows.last().dueDate.toLocalDateTime());
    }
};

// Gate and the test class both use Q_OBJECT inside this source, so the .moc include must come
// after their definitions.
TESSARO_TEST(NewTransactionFlowTest)
#include "new_transaction_flow_test.moc"
