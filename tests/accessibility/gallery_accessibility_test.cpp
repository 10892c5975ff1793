#include "accessibility_probe.h"
#include "gallery_page.h"
#include "shared/widgets/kit_accessibility.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Roles that may go unnamed: containers. A leaf container is a painted widget that tells
// assistive technologies nothing, which the kit does not allow.
bool needsName(QAccessibleInterface *i) {
    switch (i->role()) {
    case QAccessible::Client: return i->childCount() == 0;
    case QAccessible::Window:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::LayeredPane:
    case QAccessible::ScrollBar:
    case QAccessible::ToolBar:
    case QAccessible::PageTabList: return false;
    default: return true;
    }
}

// Reading order of widgets on one page, worked out from where they stand on it: rows from
// the top (a widget whose middle lies within the row above joins that row), each row from
// the right.
QList<QWidget *> inReadingOrder(QList<QWidget *> widgets, QWidget *page) {
    auto box = [page](QWidget *w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&](QWidget *a, QWidget *b) { return box(a).top() < box(b).top(); });
    QList<QWidget *> ordered;
    QList<QWidget *> row;
    int rowBottom = 0;
    auto flush = [&] {
        std::stable_sort(row.begin(), row.end(),
                         [&](QWidget *a, QWidget *b) { return box(a).center().x() > box(b).center().x(); });
        ordered += row;
        row.clear();
    };
    for (QWidget *w : widgets) {
        const QRect r = box(w);
        if (!row.isEmpty() && r.center().y() >= rowBottom) flush();
        row.append(w);
        rowBottom = qMax(row.size() == 1 ? 0 : rowBottom, r.bottom());
    }
    flush();
    return ordered;
}

QStringList namesOf(const QList<QWidget *> &widgets) {
    QStringList names;
    for (QWidget *w : widgets) names.append(probe::name(probe::of(w)));
    return names;
}

// The controls an assistive technology shows on a page: nodes that can be pressed, and
// inputs that take the keyboard's focus (wheels, fields).
QList<QWidget *> controlsOf(QWidget *page) {
    QList<QWidget *> controls;
    probe::walk(probe::of(page), [&](QAccessibleInterface *i, const QString &) {
        const QAccessible::State s = i->state();
        const bool input =
            s.focusable && !s.disabled && i->role() != QAccessible::Client && i->role() != QAccessible::Window;
        if (probe::canPress(i) || input) controls.append(probe::widgetOf(i));
    });
    return controls;
}

void pressTab(QWidget *window, bool forward = true) {
    QWidget *target = probe::focused() ? probe::focused() : window;
    QTest::keyClick(target, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
}

} // namespace

class GalleryAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_page;

    // The gallery in a window 800 high that scrolls, or unscrolled at its full height.
    QWidget *showGallery(int width, bool scrolling = true) {
        m_page.reset(createGalleryPage(width, scrolling));
        m_page->setLayoutDirection(Qt::RightToLeft);
        m_page->resize(width, 800);
        m_page->show();
        QCoreApplication::processEvents();
        if (!scrolling) {
            // Twice: the first pass settles the widths that the heights depend on.
            for (int pass = 0; pass < 2; ++pass) {
                m_page->resize(width, galleryFullHeight(m_page.get()));
                QCoreApplication::processEvents();
            }
        }
        m_page->activateWindow();
        if (!QTest::qWaitForWindowActive(m_page.get())) return nullptr;
        return m_page.get();
    }

    // The rows of the test that only reads the gallery's nodes share one page, shown at 1280 by
    // the first of them (building and showing the whole gallery is most of a row's time under
    // the sanitizers); it goes before any other test function starts.
    std::unique_ptr<QWidget> m_readPage;
    QWidget *galleryToRead() {
        if (!m_readPage) {
            if (!showGallery(1280)) return nullptr;
            m_readPage = std::move(m_page);
        }
        return m_readPage.get();
    }

private Q_SLOTS:
    void init() {
        if (qstrcmp(QTest::currentTestFunction(), "galleryWidgetsAnnounceRoleNameAndState") != 0) m_readPage.reset();
    }
    void cleanup() { m_page.reset(); }
    void cleanupTestCase() { m_readPage.reset(); }

    void everyVisibleKitWidgetHasAName_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone 390") << 390;
        QTest::newRow("desktop 1280") << 1280;
    }
    void everyVisibleKitWidgetHasAName() {
        QFETCH(int, width);
        QWidget *page = showGallery(width);
        QVERIFY(page);
        QStringList unnamed;
        int nodes = 0;
        probe::walk(probe::of(page), [&](QAccessibleInterface *i, const QString &) {
            ++nodes;
            if (!needsName(i) || !probe::name(i).trimmed().isEmpty()) return;
            // The class of the widget and the last steps of the way to it.
            QString where;
            for (const QObject *o = i->object(); o && where.size() < 200; o = o->parent()) {
                where += QLatin1String(o->metaObject()->className()) +
                         (o->objectName().isEmpty() ? QString() : QLatin1Char('#') + o->objectName()) +
                         QStringLiteral(" < ");
            }
            unnamed.append(where);
        });
        for (const QString &u : std::as_const(unnamed)) qWarning("unnamed: %s", qPrintable(u));
        QVERIFY2(unnamed.isEmpty(), "visible widgets without a name (listed above)");
        QVERIFY(nodes > 50);
    }

    // What a screen reader says for a sample of the gallery's widgets.
    void galleryWidgetsAnnounceRoleNameAndState_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("states");
        QTest::addColumn<bool>("pressable");
        auto row = [](const char *tag, const QString &name, QAccessible::Role role, const QString &states,
                      bool pressable) { QTest::newRow(tag) << name << int(role) << states << pressable; };
        row("app bar title", QStringLiteral("گالری اجزای رابط"), QAccessible::Heading, QString(), false);
        row("section heading", QStringLiteral("دکمه ها"), QAccessible::Heading, QString(), false);
        row("text", QStringLiteral("خلاصه حساب مشتریان"), QAccessible::StaticText, QString(), false);
        row("selected segment", QStringLiteral("همه"), QAccessible::PageTab, QStringLiteral("selected"), true);
        row("other segment", QStringLiteral("فعال"), QAccessible::PageTab, QStringLiteral("unselected"), true);
        row("card with a tap", QStringLiteral("کارت شیشه ای، گرادیان ملایم، حاشیه باریک و گوشه های گرد ۲۶."),
            QAccessible::Button, QString(), true);
        row("banner", QStringLiteral("برای ثبت تراکنش جدید باید به اینترنت متصل باشید. پس از اتصال دوباره تلاش کنید."),
            QAccessible::StaticText, QString(), false);
        row("filled button", QStringLiteral("ثبت تراکنش"), QAccessible::Button, QString(), true);
        row("loading button", QStringLiteral("ذخیره"), QAccessible::Button, QStringLiteral("busy disabled"), false);
        row("icon-only action", QStringLiteral("گفتگو"), QAccessible::Button, QString(), true);
        row("quick tile", QStringLiteral("۴۸، مشتریان، ۳ مشتری جدید"), QAccessible::Button, QString(), true);
        row("wallet strip", QStringLiteral("کیف پول، موجودی کیف پول، ۲۵۰ سکه"), QAccessible::Button, QString(), true);
        row("status pill", QStringLiteral("سررسید گذشته"), QAccessible::StaticText, QString(), false);
        row("grade chip", QStringLiteral("B2"), QAccessible::StaticText, QString(), false);
        row("search icon button", QStringLiteral("جست‌وجو"), QAccessible::Button, QString(), true);
        row("call to action", QStringLiteral("تراکنش جدید"), QAccessible::Button, QString(), true);
        row("inactive call to action", QStringLiteral("افزودن مشتری"), QAccessible::Button, QStringLiteral("disabled"),
            false);
        row("table row", QStringLiteral("مریم کریمی، ۹۰۰٬۰۰۰ تومان، ۱۴۰۳/۱۱/۲۰، پرداخت شده"), QAccessible::Button,
            QString(), true);
        row("header cell", QStringLiteral("سررسید"), QAccessible::StaticText, QString(), false);
        row("status badge", QStringLiteral("ارسال شد"), QAccessible::StaticText, QString(), false);
        row("bank logo", QStringLiteral("بانک ملی"), QAccessible::Graphic, QString(), false);
        row("connectivity dot", QStringLiteral("آنلاین"), QAccessible::Graphic, QString(), false);
        row("pager arrow", QStringLiteral("صفحه بعد"), QAccessible::Button, QString(), true);
    }
    void galleryWidgetsAnnounceRoleNameAndState() {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, states);
        QFETCH(bool, pressable);
        QWidget *page = galleryToRead();
        QVERIFY(page);
        QAccessibleInterface *node = probe::find(page, name, QAccessible::Role(role));
        QVERIFY2(node, qPrintable(name));
        QCOMPARE(int(node->role()), role);
        const QAccessible::State s = node->state();
        QCOMPARE(bool(s.selected),
                 states.contains(QStringLiteral(" selected")) || states.startsWith(QStringLiteral("selected")));
        if (states.contains(QStringLiteral("selected"))) QVERIFY(s.selectable);
        QCOMPARE(bool(s.busy), states.contains(QStringLiteral("busy")));
        QCOMPARE(bool(s.disabled), states.contains(QStringLiteral("disabled")));
        QCOMPARE(probe::canPress(node), pressable);
        // Buttons are single nodes: their texts are in their name, not below them.
        if (node->role() == QAccessible::Button) QCOMPARE(node->childCount(), 0);
    }

    // Everything that can be pressed is a Tab stop, and every Tab stop is a control.
    void pressableWidgetsAreTabStops() {
        QWidget *page = showGallery(1280);
        QVERIFY(page);
        const QList<QWidget *> stops = KitAccessibility::focusOrder(page);
        const QList<QWidget *> controls = controlsOf(page);
        QVERIFY(controls.size() > 15);
        for (QAccessibleInterface *i : probe::pressable(page))
            QVERIFY2(stops.contains(probe::widgetOf(i)), qPrintable(probe::name(i)));
        auto sorted = [](QList<QWidget *> l) {
            std::sort(l.begin(), l.end());
            return l;
        };
        QCOMPARE(namesOf(sorted(stops)), namesOf(sorted(controls)));
    }

    // Two tiles a row at 600, four at 1280.
    void tabVisitsEveryActionInReadingOrder_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("tablet 600") << 600;
        QTest::newRow("desktop 1280") << 1280;
    }
    void tabVisitsEveryActionInReadingOrder() {
        QFETCH(int, width);
        QWidget *page = showGallery(width, false);
        QVERIFY(page);
        const QList<QWidget *> expected = inReadingOrder(controlsOf(page), page);
        // From nothing focused (the window's activation may have focused a widget).
        if (probe::focused()) probe::focused()->clearFocus();
        QList<QWidget *> visited;
        for (int i = 0; i < expected.size(); ++i) {
            pressTab(page);
            visited.append(probe::focused());
        }
        QCOMPARE(namesOf(visited), namesOf(expected));
        // Round again from the first; Shift+Tab goes back to the last.
        pressTab(page);
        QCOMPARE(probe::focused(), expected.first());
        pressTab(page, false);
        QCOMPARE(probe::focused(), expected.last());
        pressTab(page, false);
        QCOMPARE(probe::focused(), expected[expected.size() - 2]);
    }

    // Focus that moves below the fold scrolls the page to it.
    void tabScrollsTheFocusedActionIntoView() {
        QWidget *page = showGallery(1280);
        QVERIFY(page);
        QWidget *last = inReadingOrder(controlsOf(page), page).last();
        QVERIFY(last->visibleRegion().isEmpty()); // below the fold
        if (probe::focused()) probe::focused()->clearFocus();
        pressTab(page, false); // from nothing focused, back to the last control
        QCOMPARE(probe::focused(), last);
        QCoreApplication::processEvents();
        QCOMPARE(last->visibleRegion().boundingRect(), last->rect());
        pressTab(page);
        QCOMPARE(probe::focused()->visibleRegion().boundingRect(), probe::focused()->rect());
    }

    void enterAndSpacePressTheFocusedControl_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void enterAndSpacePressTheFocusedControl() {
        QFETCH(int, key);
        QWidget *page = showGallery(1280);
        QVERIFY(page);
        // The first segment is selected; focus the second and press it: the gallery's bar
        // keeps no selection, so the second stays unselected and keeps the focus.
        QAccessibleInterface *segment = probe::find(page, QStringLiteral("فعال"), QAccessible::PageTab);
        QVERIFY(segment);
        QWidget *w = probe::widgetOf(segment);
        w->setFocus(Qt::TabFocusReason);
        QCOMPARE(probe::focused(), w);
        QTest::keyClick(w, Qt::Key(key));
        QCOMPARE(probe::focused(), w);
        QVERIFY(!segment->state().selected);
    }
};

TESSARO_TEST(GalleryAccessibilityTest)
#include "gallery_accessibility_test.moc"
