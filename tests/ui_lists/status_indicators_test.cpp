/*
 * Checks the small status widgets and the lookups behind them: tones and their colours, SMS and
 * transaction statuses, the bank table with its logos, the count badge, the detail row and the
 * connectivity dot. Most of the lookups are tested from data tables, and the widgets are built
 * directly and then asked for their margins, styles, texts or drawn pixels. The connectivity test
 * alone replaces a process-wide service instance, which it has to clear again before its fake goes
 * away.
 */
#include "core/connectivity/connectivity_service.h"
#include "core/domain/iranian_banks.h"
#include "core/domain/semantic_status.h"
#include "core/providers/provider_container.h"
#include "shared/widgets/bank_icon.h"
#include "shared/widgets/connectivity_status_dot.h"
#include "shared/widgets/detail_label_value.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

class StatusIndicatorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Colours are packed as 0xAARRGGBB with FF for opaque, the same form as the QRgb values read
    // from the grabbed image.
    void toneStyles_data() {
        QTest::addColumn<SemanticStatusTone>("tone");
        QTest::addColumn<uint>("fill");
        QTest::addColumn<uint>("text");
        QTest::addColumn<uint>("border");
        QTest::newRow("success") << SemanticStatusTone::success << 0xFFD1FAE5u << 0xFF047857u << 0xFFA7F3D0u;
        QTest::newRow("danger") << SemanticStatusTone::danger << 0xFFFEE2E2u << 0xFFB91C1Cu << 0xFFFECACAu;
        QTest::newRow("warning") << SemanticStatusTone::warning << 0xFFFEF3C7u << 0xFFB45309u << 0xFFFDE68Au;
        QTest::newRow("info") << SemanticStatusTone::info << 0xFFDBEAFEu << 0xFF1D4ED8u << 0xFFBFDBFEu;
    }
    void toneStyles() {
        QFETCH(SemanticStatusTone, tone);
        QFETCH(uint, fill);
        QFETCH(uint, text);
        QFETCH(uint, border);
        const SemanticStatusStyle style = SemanticStatusStyles::of(tone);
        QCOMPARE(uint(style.fill), fill);
        QCOMPARE(uint(style.text), text);
        QCOMPARE(uint(style.border), border);

        // The pill: padded 8 by 3, the label 11 bold in the text colour, filled and bordered.
        SemanticStatusBadge badge(QStringLiteral("در صف"), tone);
        // The badge is not in a layout or shown, so it gets its size here; the pixel positions
        // below are worked out from the grabbed image.
        badge.resize(badge.sizeHint());
        QCOMPARE(badge.layout()->contentsMargins(), QMargins(8, 3, 8, 3));
        QCOMPARE(badge.labelText()->textStyle().fontSize, 11.0);
        QCOMPARE(badge.labelText()->textStyle().weight, 700);
        QCOMPARE(badge.labelText()->effectiveColor().rgba(), style.text);
        const QImage image = badge.grab().toImage();
        // x = 3 is past the border but inside the left padding of 8, so no letter can cover the
        // fill there. The border is read at the middle of the top edge, away from the corners.
        QCOMPARE(image.pixel(3, image.height() / 2), style.fill);
        QCOMPARE(image.pixel(image.width() / 2, 0), style.border);
    }

    // Case does not matter for sent and failed, but spaces are not trimmed, so " sent" is not
    // recognised. Whatever is neither of the two words, the empty string included, counts as
    // queued with the warning tone.
    void smsDelivery_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<SemanticStatusTone>("tone");
        QTest::newRow("SENT") << "SENT" << SemanticStatusStyles::smsSent << SemanticStatusTone::success;
        QTest::newRow("sent") << "sent" << SemanticStatusStyles::smsSent << SemanticStatusTone::success;
        QTest::newRow("Sent") << "Sent" << SemanticStatusStyles::smsSent << SemanticStatusTone::success;
        QTest::newRow("failed") << "failed" << SemanticStatusStyles::smsFailed << SemanticStatusTone::danger;
        QTest::newRow("FAILED") << "FAILED" << SemanticStatusStyles::smsFailed << SemanticStatusTone::danger;
        QTest::newRow("empty") << "" << SemanticStatusStyles::smsQueued << SemanticStatusTone::warning;
        QTest::newRow("queued") << "queued" << SemanticStatusStyles::smsQueued << SemanticStatusTone::warning;
        QTest::newRow("other word") << "delivered" << SemanticStatusStyles::smsQueued << SemanticStatusTone::warning;
        QTest::newRow("padded") << " sent" << SemanticStatusStyles::smsQueued << SemanticStatusTone::warning;
    }
    void smsDelivery() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(SemanticStatusTone, tone);
        const SemanticStatus s = SemanticStatusStyles::smsDelivery(status);
        QCOMPARE(s.label, label);
        QCOMPARE(s.tone, tone);
        // The table above uses these same constants, so it would still pass if a text changed; the
        // literals here pin the wording itself.
        QCOMPARE(SemanticStatusStyles::smsSent, QStringLiteral("ارسال شد"));
        QCOMPARE(SemanticStatusStyles::smsFailed, QStringLiteral("ناموفق"));
        QCOMPARE(SemanticStatusStyles::smsQueued, QStringLiteral("در صف"));
    }

    // Two pairs share a tone: a deletion request looks as serious as a dispute, and queued looks
    // the same as pending. Synced is the one status here with the info tone, so it stays distinct
    // from confirmed.
    void transactionRowTones() {
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::confirmed), SemanticStatusTone::success);
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::disputed), SemanticStatusTone::danger);
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::deletionRequested),
                 SemanticStatusTone::danger);
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::pending), SemanticStatusTone::warning);
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::queued), SemanticStatusTone::warning);
        QCOMPARE(SemanticStatusStyles::transactionTone(TransactionStatus::synced), SemanticStatusTone::info);
    }

    // The order of the rows is part of the test: index counts up with them, so melli is expected
    // at 0 and other at 16. The asset is listed apart from the code because it does not always
    // follow from it: other uses Bank_Markazi.
    void bankTable_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<int>("index");
        const char *rows[][3] = {
            {"melli", "بانک ملی", "Melli"},
            {"mellat", "بانک ملت", "Mellat"},
            {"tejarat", "بانک تجارت", "Tejarat"},
            {"saderat", "بانک صادرات", "Saderat"},
            {"parsian", "بانک پارسیان", "Parsian"},
            {"pasargad", "بانک پاسارگاد", "Pasargad"},
            {"saman", "بانک سامان", "Saman"},
            {"ayandeh", "بانک آینده", "Ayandeh"},
            {"refah", "بانک رفاه", "Refah"},
            {"maskan", "بانک مسکن", "Maskan"},
            {"keshavarzi", "بانک کشاورزی", "Keshavarzi"},
            {"sepah", "بانک سپه", "Sepah"},
            {"eghtesad_novin", "بانک اقتصاد نوین", "Eghtesad_Novin"},
            {"karafarin", "بانک کارآفرین", "Karafarin"},
            {"shahr", "بانک شهر", "Shahr"},
            {"sina", "بانک سینا", "Sina"},
            {"other", "سایر", "Bank_Markazi"},
        };
        int index = 0;
        for (const auto &row : rows) {
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                                  << QStringLiteral("assets/banks/color/%1.svg").arg(QString::fromUtf8(row[2]))
                                  << index++;
        }
    }
    void bankTable() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, asset);
        QFETCH(int, index);
        const std::optional<BankInfo> bank = IranianBanks::byCode(code);
        // QVERIFY leaves the test when the code is not found, so the optional is not read while
        // empty.
        QVERIFY(bank);
        QCOMPARE(bank->name, name);
        QCOMPARE(bank->asset, asset);
        // The table's order is the pickers' order.
        QCOMPARE(IranianBanks::all().size(), 17);
        // The size check before this keeps at(index) in range, as the rows use 0 to 16. A new bank
        // needs a row in the table above and a new size.
        QCOMPARE(IranianBanks::all().at(index), *bank);
        // The logo is drawn from the asset for every code, clipped to radius 8.
        BankIcon icon(code, 36);
        QCOMPARE(icon.bank(), *bank);
        QVERIFY(icon.hasPicture());
        QCOMPARE(icon.size(), QSize(36, 36));
        const QImage image = icon.grab().toImage();
        QCOMPARE(qAlpha(image.pixel(18, 6)), 255);
        // The corner arc has its centre at (8, 8), and the middle of pixel (0, 0) is about 10.6
        // away from it, more than the radius, so it must stay transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The prefix is four letters and a space, hence mid(5): "بانک ملی" becomes "ملی". The name
        // of other has no such prefix and stays whole.
        QCOMPARE(IranianBanks::pickerLabel(*bank), name.startsWith(QStringLiteral("بانک ")) ? name.mid(5) : name);
    }

    // Codes are matched exactly, unlike the SMS statuses: a different case or a leading space is
    // enough to miss.
    void unknownCodesFindNothingAndDrawTheOtherLogo_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("capital letter") << QStringLiteral("Melli");
        QTest::newRow("upper case") << QStringLiteral("MELLAT");
        QTest::newRow("leading space") << QStringLiteral(" melli");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown bank") << QStringLiteral("tosee");
    }
    void unknownCodesFindNothingAndDrawTheOtherLogo() {
        QFETCH(QString, code);
        QVERIFY(!IranianBanks::byCode(code));
        BankIcon icon(code, 24);
        // The icon reports the bank it fell back to, not the code it was given, so a caller cannot
        // read the unknown code back from bank().
        QCOMPARE(icon.bank().code, QStringLiteral("other"));
        QCOMPARE(icon.bank().asset, QStringLiteral("assets/banks/color/Bank_Markazi.svg"));
        QVERIFY(icon.hasPicture());
        QCOMPARE(IranianBanks::other(), IranianBanks::all().constLast());
    }

    void statsBadgeReadsPersianCountBeforeLabel() {
        StatsBadge badge(QStringLiteral("فروشنده"), 1234, AppIcon::named(QStringLiteral("storefront_rounded")));
        // The count is written in Persian digits with the Arabic thousands separator, which is a
        // different character from a comma.
        QCOMPARE(badge.labelText()->text(), QStringLiteral("۱٬۲۳۴ فروشنده"));
        QCOMPARE(badge.layout()->contentsMargins(), QMargins(12, 6, 12, 6));
        QCOMPARE(badge.iconView()->iconSize(), 16.0);
        QCOMPARE(badge.labelText()->effectiveColor().rgba(), QRgb(0xFF0047AB));
    }

    void detailRowLayout() {
        // Twelve characters repeated 40 times make 480. At a width of 300 the side margins leave
        // at most 268 for the text, so it needs far more than the four lines allowed and has to be
        // cut.
        const QString value = QStringLiteral("یک متن بلند ").repeated(40);
        DetailLabelValue row(QStringLiteral("توضیحات"), value);
        QCOMPARE(row.layout()->contentsMargins(), QMargins(16, 14, 16, 14));
        QCOMPARE(row.layout()->spacing(), 6);
        QCOMPARE(row.labelText()->textStyle().weight, 400);
        QCOMPARE(row.valueText()->textStyle().weight, 600);
        QCOMPARE(row.valueText()->maxLines(), 4);
        QCOMPARE(row.valueText()->effectiveColor().rgba(), QRgb(0xFF0F1B33));
        // The text wraps, so the height depends on the width and is asked for at the width used.
        row.resize(300, row.heightForWidth(300));
        row.show();
        QVERIFY(row.valueText()->isElided());
        QCOMPARE(row.valueText()->layoutLines(row.valueText()->width()).size(), 4);
    }

    void connectivityDotFollowsTheStream() {
        FakeConnectivity fake({ConnectivityKind::Wifi});
        // The service gets the address of a local object, so it must be reset before this function
        // ends. The inner block makes sure the dot and its container are gone by then.
        ConnectivityService::setInstance(&fake);
        {
            ProviderContainer container;
            ConnectivityStatusDot dot(&container);
            // Red until the first status arrives.
            QVERIFY(!dot.isOnline());
            QCOMPARE(dot.toolTip(), S::offline);
            QCOMPARE(dot.dotColor().rgba(), QRgb(0xFFEF4444));
            // The fake has been on Wifi from the start, but the status arrives through the event
            // loop, which QTRY_VERIFY runs while it waits; the checks before this saw the dot's
            // initial state.
            QTRY_VERIFY(dot.isOnline());
            QCOMPARE(dot.toolTip(), S::online);
            QCOMPARE(dot.dotColor().rgba(), QRgb(0xFF22C55E));
            fake.setOffline();
            QTRY_VERIFY(!dot.isOnline());
            QCOMPARE(dot.accessibleName(), QStringLiteral("آفلاین"));
            // Mobile data counts as online just as Wifi does.
            fake.set({ConnectivityKind::Mobile});
            QTRY_VERIFY(dot.isOnline());
            QCOMPARE(dot.accessibleName(), QStringLiteral("آنلاین"));
        }
        // Without any registry it stays offline.
        ConnectivityStatusDot lonely(nullptr);
        processEventsFor(0);
        // The fake is still installed and was last set to Mobile, so the dot is offline for want
        // of a container and not because the network is down.
        QVERIFY(!lonely.isOnline());
        ConnectivityService::setInstance(nullptr);
    }
};

TESSARO_TEST(StatusIndicatorsTest)
#include "status_indicators_test.moc"
