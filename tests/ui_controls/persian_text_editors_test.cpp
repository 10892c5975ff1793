/*
 * Types Persian into the real forms and measures where the text lands. Each test builds a form in
 * a window of phone or desktop width, finds its editor, types a text, lets the layout settle and
 * checks that the gap at the right edge stays under 12 pixels. The multi-line test then narrows
 * the window and looks for words that fell out of view. The window is held by the test's `host`
 * and owns the form, so the editor is valid only while `host` lives.
 */
#include "control_test_kit.h"

#include "core/async/detached.h"
#include "features/buyer/presentation/widgets/report_seller_dialog.h"
#include "features/chat/presentation/widgets/chat_input_bar.h"
#include "features/chat/presentation/widgets/chat_sms_sheet.h"
#include "features/settings/presentation/widgets/settings_dialogs.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/overlay_waits.h"
#include "support/widgets/text_placement.h"
#include "support/widgets/window_shot.h"

#include <QPlainTextEdit>
#include <QTest>

namespace {

// Mixes right-to-left words with Persian digits and a time in Latin digits, and is long enough to
// need several lines in a narrow editor.
const QString kTypedSentence = QStringLiteral("واریز کارت به کارت بابت قسط دوم فروردین از حساب بانک ملت به نام "
                                              "فروشگاه آلفا، پیگیری ۴۵۶۷۸۹، ساعت 14:30");

// Fills the sheet's need for a sender; the test only types and sends nothing.
QCoro::Task<bool> smsNeverSent(QString) { co_return false; }

// The multi-line editor of one of the forms that take a Persian text, in `host`'s window.
QPlainTextEdit *multiLineEditor(const QString &form, std::unique_ptr<QWidget> &host, int width) {
    // A form name other than the first two falls through to the SMS sheet, so a new row in the
    // data needs its own branch here.
    QWidget *body = nullptr;
    if (form == QLatin1String("payment note")) {
        body = new InstallmentPaymentSheet({.installmentAmount = 1'250'000, .recordedBySeller = true});
    } else if (form == QLatin1String("seller report")) {
        body = new ReportSellerDialog(QStringLiteral("فروشگاه آلفا"));
    } else {
        body = new ChatSmsSheet(&smsNeverSent);
    }
    host = activeHost(body, width);
    // activeHost makes the window 400 high; the extra height gives the tall forms room.
    host->resize(width, 1100);
    return body->findChild<QPlainTextEdit *>();
}

QString gapText(int gap) { return QStringLiteral("%1 px from the right").arg(gap); }

} // namespace

// Persian typed into the application's editors stands at the editor's right edge, as the
// editor lays its text out right to left, in a phone's window and on the desktop; a
// multi-line editor keeps every word in view as its window is narrowed.
class PersianTextEditorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { layoutcheck::useApplicationLook(); }

    void multiLineEditorsKeepPersianAtTheRight_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("width");
        // Three forms at two widths make six rows, named like "chat sms at 390".
        for (const char *form : {"payment note", "seller report", "chat sms"})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", form, width) << QString::fromLatin1(form) << width;
    }
    void multiLineEditorsKeepPersianAtTheRight() {
        QFETCH(QString, form);
        QFETCH(int, width);
        std::unique_ptr<QWidget> host;
        QPlainTextEdit *edit = multiLineEditor(form, host, width);
        QVERIFY(edit);
        edit->setFocus();
        textplace::typeInto(edit, kTypedSentence);
        // The gap is measured from the laid-out text, so the layout has to settle first.
        layoutcheck::settleLayout();
        QVERIFY2(textplace::typedTextRightGap(edit) < 12, qPrintable(gapText(textplace::typedTextRightGap(edit))));
        // The window's edge dragged in: the text follows the editor's width.
        for (int w = width; w > 320; w -= 7) {
            host->resize(w, 1100);
            QCoreApplication::processEvents();
        }
        layoutcheck::settleLayout();
        // The failure message lists the words that were cut off.
        const QStringList cut = textplace::wordsOutOfView(edit);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        QVERIFY2(textplace::typedTextRightGap(edit) < 12, qPrintable(gapText(textplace::typedTextRightGap(edit))));
    }

    void oneLineFieldsKeepPersianAtTheRight_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("width");
        for (const char *form : {"display name", "chat composer"})
            for (const int width : {390, 1280})
                QTest::addRow("%s at %d", form, width) << QString::fromLatin1(form) << width;
    }
    void oneLineFieldsKeepPersianAtTheRight() {
        QFETCH(QString, form);
        QFETCH(int, width);
        QLineEdit *edit = nullptr;
        std::unique_ptr<QWidget> host;
        // The name field lives in a dialog that opens over an empty window, while the chat
        // composer is placed in the window directly.
        if (form == QLatin1String("display name")) {
            host = activeHost(new QWidget, width);
            host->resize(width, 800);
            // Detached because the question stays open until its dialog closes, which happens at
            // the end of this test.
            runDetached(askDisplayName(host.get(), QString()), QStringLiteral("test"));
            auto *field = awaitInTopRoute<AppTextField>(host.get());
            QVERIFY(field);
            edit = field->lineEdit();
        } else {
            auto *bar = new ChatInputBar([] {}, [] {});
            host = activeHost(bar, width);
            edit = bar->findChild<AppTextField *>(QStringLiteral("chatComposer"))->lineEdit();
        }
        QVERIFY(edit);
        edit->setFocus();
        textplace::typeInto(edit, QStringLiteral("مریم احمدی"));
        layoutcheck::settleLayout();
        QVERIFY2(textplace::typedTextRightGap(edit) < 12, qPrintable(gapText(textplace::typedTextRightGap(edit))));
        // Spaces in the row's name become dashes, as in "persian-field-display-name-at-390".
        saveWindowShot(host.get(), QStringLiteral("persian-field-") +
                                       QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        // Closes the name dialog while its window still exists, and the turn of the event loop
        // below lets the waiting question finish. The composer opens no route, so there is nothing
        // to close.
        if (GlassModalRoute *route = OverlayHost::of(host.get())->topRoute()) route->close(QVariant());
        QCoreApplication::processEvents();
    }
};

TESSARO_TEST(PersianTextEditorsTest)
#include "persian_text_editors_test.moc"
