// The Forms page driven through its window: tiles, lender panels, the message
// dialog and the ways a panel closes. Links land in a fake default handler.

#include "fake_link_opener.h"
#include "forms/forms_table.h"
#include "support/pixels.h"
#include "support/qml_test_util.h"
#include "support/x_input.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtTest>

using namespace ombrix::forms;
using ombrix::forms::test::FakeLinkOpener;
using ombrix::test::QmlHarness;

namespace {

// Searches the visual tree depth first, testing the item itself before its children, so the first
// match in child order wins. A null start gives null. Hidden items are found too, so callers that
// care check isVisible() themselves.
QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    return nullptr;
}

// Collects matches parent first, then children in order, so last() is the last match in the tree.
// Only visible items count, and isVisible() is false for anything under a hidden parent, so rows
// in a hidden column are left out.
QList<QQuickItem *> findAll(QQuickItem *from, const QString &prefix)
{
    QList<QQuickItem *> out;
    if (!from)
        return out;
    if (from->objectName().startsWith(prefix) && from->isVisible())
        out << from;
    for (QQuickItem *child : from->childItems())
        out << findAll(child, prefix);
    return out;
}

// With OMBRIX_SCREENSHOT_DIR set, views worth looking at are saved there as PNGs.
void saveShot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("OMBRIX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300); // let open transitions finish
    window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The mapping includes any scale on the item's parents, so the point is right for a shrunken card
// as well. Scene coordinates are what mouseClick() takes for a window.
QPoint centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

const QByteArray kPage = "import Ombrix.Forms\nFormPlaceholderPage {}";

// One window showing the Forms page, with lookups by object name. Tests that need a FakeLinkOpener
// declare it before their Page, so it is installed before the page loads and is destroyed after
// the page.
struct Page {
    QmlHarness harness;
    explicit Page(QSize size = QSize(1328, 900)) : harness(kPage, size) {}
    QQuickWindow *window() const { return harness.window.get(); }
    QQuickItem *item(const QString &name) const { return findItem(harness.window->contentItem(), name); }
    // Panel and message are looked up by QObject parentage from the root, while item() walks the
    // visual children of the window's content. The accessors below use the result without a null
    // check, so both object names have to exist in the QML.
    QObject *panel() const { return harness.root->findChild<QObject *>(QStringLiteral("lenderPanel")); }
    QObject *message() const { return harness.root->findChild<QObject *>(QStringLiteral("formsMessage")); }
    // A popup reports opened once its enter transition is over, and stays visible until its exit
    // transition ends. Tests therefore wait for opened before pressing something inside, and for
    // visible to turn false before they count the panel as gone.
    bool panelOpen() const { return panel()->property("opened").toBool(); }
    bool panelVisible() const { return panel()->property("visible").toBool(); }
    bool messageVisible() const { return message()->property("visible").toBool(); }

    void click(QPoint p) const { QTest::mouseClick(window(), Qt::LeftButton, {}, p); }
    void click(const QString &name) const
    {
        // QVERIFY2 leaves only this function. With a missing item the failure is recorded, no
        // click is sent, and the calling test carries on to its own next check.
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        click(centreOf(target));
    }
    // PRZ's calculator row shows the page's message instead of opening a link.
    bool openPrzMessage() const
    {
        // Two steps, each waited for: the row can be pressed only once the panel is fully open. A
        // timeout gives false, which the caller's QVERIFY turns into a failure that stops the test
        // there.
        click(QStringLiteral("tile_PRZ"));
        if (!QTest::qWaitFor([this] { return panelOpen(); }))
            return false;
        click(QStringLiteral("row_PRZ Calculator"));
        return QTest::qWaitFor([this] { return message()->property("opened").toBool(); });
    }
};

} // namespace

// Each test builds its own window, so an open panel or message does not carry over to the next
// one. Things that should happen are polled for with QTRY macros; things that should not happen
// get a fixed wait and then one check.
class TestFormsPage : public QObject {
    Q_OBJECT

private slots:
    void tilesInTwoRows();
    void generalTileOpensItsDocument_data();
    void generalTileOpensItsDocument();
    void lenderTileOpensPanel_data();
    void lenderTileOpensPanel();
    void panelFitsTheWindow_data();
    void panelFitsTheWindow();
    void panelShadowIsSoft();
    void rowOpensItsLink();
    void przCalculatorShowsMessage();
    void clickOutsideMessageKeepsPanel();
    void keyClosedMessageLeavesTheNextClick_data();
    void keyClosedMessageLeavesTheNextClick();
    void clicksAroundThePanel_data();
    void clicksAroundThePanel();
    void escapeAndCrossClose_data();
    void escapeAndCrossClose();
    void tileLabelElides_data();
    void tileLabelElides();
    void rowLabelElides_data();
    void rowLabelElides();
    void missingLogoLeavesAreaEmpty();
};

void TestFormsPage::tilesInTwoRows()
{
    Page page;
    QQuickItem *heading = page.item(QStringLiteral("formsHeading"));
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), QStringLiteral("Forms"));

    // Both lists are in the order the tiles appear from left to right. The loop depends on it: a
    // tile out of place gives a gap that is negative or unequal.
    const QStringList general{"Interest Rate & Product Guide", "Application & Privacy Form", "Valuation Form", "Car Loan"};
    const QStringList lenders{"PHD", "PMA", "ORDE", "PRZ", "Mezy"};
    qreal rowY[2] = {0, 0};
    qreal firstX[2] = {0, 0};
    for (int row = 0; row < 2; ++row) {
        const QStringList &labels = row == 0 ? general : lenders;
        // -1 means no gap measured yet. The second tile of a row sets the gap and the later ones
        // are compared with it. It starts afresh for each row, so the two rows are not compared
        // with each other.
        qreal gap = -1;
        qreal lastRight = 0;
        for (int i = 0; i < labels.size(); ++i) {
            QQuickItem *tile = page.item(QStringLiteral("tile_") + labels[i]);
            QVERIFY2(tile, qPrintable(labels[i]));
            QCOMPARE(tile->size(), QSizeF(156, 132));
            const QPointF pos = tile->mapToScene(QPointF(0, 0));
            if (i == 0) {
                rowY[row] = pos.y();
                firstX[row] = pos.x();
            } else {
                QCOMPARE(pos.y(), rowY[row]);
                const qreal g = pos.x() - lastRight;
                QVERIFY(g > 0);
                if (gap < 0)
                    gap = g;
                QCOMPARE(g, gap); // the same gap after every tile
            }
            lastRight = pos.x() + tile->width();
        }
    }
    QCOMPARE(firstX[0], firstX[1]); // both rows left-aligned
    // 132 is the tile height checked above, so the lender row starts no higher than the bottom
    // edge of the general row.
    QVERIFY(rowY[1] >= rowY[0] + 132);
    QVERIFY(heading->mapToScene(QPointF(0, 0)).y() < rowY[0]);
    saveShot(page.window(), QStringLiteral("forms_page"));
}

void TestFormsPage::generalTileOpensItsDocument_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("url");
    // Labels and addresses come from the table itself, so a form added there gets its own row. The
    // test shows that a tile hands over its own entry, not that the address in the table is
    // correct.
    for (const auto &f : _generalForms())
        QTest::addRow("%s", qPrintable(f.label)) << f.label << f.url;
}

void TestFormsPage::generalTileOpensItsDocument()
{
    QFETCH(QString, label);
    QFETCH(QString, url);
    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_") + label);
    // The whole list is compared, so a second opening would fail as well. The fake records the
    // fully encoded form of the link, so the table's text has to be in that form already.
    QTRY_COMPARE(opener.opened, QStringList{url});
    // A panel that must not appear cannot be polled for, so it gets 150 ms in which to show up.
    QTest::qWait(150);
    QVERIFY(!page.panelVisible());
}

void TestFormsPage::lenderTileOpensPanel_data()
{
    QTest::addColumn<QString>("lender");
    QTest::addColumn<qreal>("width");
    // Section titles expected in each column, from top to bottom. An empty left list selects the
    // single-column checks in the test, and the right list is then not read.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<int>("rows");
    QTest::newRow("PHD: one untitled column") << "PHD" << 420.0 << QStringList{} << QStringList{} << 2;
    QTest::newRow("PRZ") << "PRZ" << 420.0 << QStringList{} << QStringList{} << 2;
    QTest::newRow("Mezy: two columns split after three")
        << "Mezy" << 760.0 << QStringList{"Propel", "Capitalizer", "Prime"} << QStringList{"Ezy", "Plus", "Specialist"}
        << 11;
}

void TestFormsPage::lenderTileOpensPanel()
{
    QFETCH(QString, lender);
    QFETCH(qreal, width);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(int, rows);

    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_") + lender);
    QTRY_VERIFY(page.panelOpen());
    QVERIFY(opener.opened.isEmpty());

    QQuickItem *card = page.item(QStringLiteral("lenderPanelCard"));
    QVERIFY(card);
    QCOMPARE(card->width(), width);
    QCOMPARE(page.item(QStringLiteral("lenderPanelTitle"))->property("text").toString(), lender);
    // The card sits centred in the window.
    const QPointF c = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    // One pixel of tolerance covers a centre that falls on a half pixel or is rounded by the
    // layout.
    QVERIFY(qAbs(c.x() - page.window()->width() / 2.0) <= 1);
    QVERIFY(qAbs(c.y() - page.window()->height() / 2.0) <= 1);

    QQuickItem *leftColumn = page.item(QStringLiteral("leftColumn"));
    QQuickItem *rightColumn = page.item(QStringLiteral("rightColumn"));
    QVERIFY(leftColumn && rightColumn);
    // Rows are counted over the whole card, both columns together: 11 for Mezy across its six
    // sections.
    QCOMPARE(findAll(card, QStringLiteral("row_")).size(), rows);
    saveShot(page.window(), QStringLiteral("panel_") + lender);

    // With one column the left one takes the full width of the sections area and the right one is
    // hidden. The return skips the two-column checks, which would fail on the hidden column.
    if (left.isEmpty()) {
        QVERIFY(!rightColumn->isVisible());
        QQuickItem *sections = page.item(QStringLiteral("lenderPanelSections"));
        QCOMPARE(leftColumn->width(), sections->width());
        QVERIFY2(findAll(card, QStringLiteral("sectionTitle")).isEmpty(), "an untitled section shows no heading");
        return;
    }
    QVERIFY(rightColumn->isVisible());
    QCOMPARE(leftColumn->width(), rightColumn->width());
    QCOMPARE(leftColumn->mapToScene(QPointF(0, 0)).y(), rightColumn->mapToScene(QPointF(0, 0)).y());
    // The right column starts beyond the left one's right edge, so there is a real gap and not
    // just a different x.
    QVERIFY(rightColumn->mapToScene(QPointF(0, 0)).x() > leftColumn->mapToScene(QPointF(leftColumn->width(), 0)).x());
    for (const QString &t : left)
        QVERIFY2(findItem(leftColumn, QStringLiteral("section_") + t), qPrintable(t));
    for (const QString &t : right)
        QVERIFY2(findItem(rightColumn, QStringLiteral("section_") + t), qPrintable(t));
    // Sections keep their order down each column.
    qreal lastY = -1;
    for (const QString &t : left) {
        const qreal y = findItem(leftColumn, QStringLiteral("section_") + t)->mapToScene(QPointF(0, 0)).y();
        QVERIFY(y > lastY);
        lastY = y;
    }
}

// A panel keeps its own size where it fits; in a smaller window the whole card
// shrinks, inside the window with a margin, so every row is in view and can be
// pressed as it stands, up to its right end (no scroll bar over the right column).
void TestFormsPage::panelFitsTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("lender");
    QTest::addColumn<bool>("ownSize");
    QTest::newRow("Mezy, large window") << QSize(1400, 900) << "Mezy" << true;
    // The area the test allows here is 900 - 48 - 30 = 822 wide and 580 - 30 = 550 high. Mezy's
    // 760 fits across, so only the height can force a smaller card.
    QTest::newRow("Mezy, start size") << QSize(900, 580) << "Mezy" << false;
    // Here the allowed area is 622 by 420. Mezy's 760 is too wide for it, while the 420 wide PHD
    // card in the next row still fits at its own size.
    QTest::newRow("Mezy, smallest window") << QSize(700, 450) << "Mezy" << false;
    QTest::newRow("PHD, smallest window") << QSize(700, 450) << "PHD" << true;
}

void TestFormsPage::panelFitsTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(QString, lender);
    QFETCH(bool, ownSize);
    FakeLinkOpener opener;
    Page page(window);
    page.click(QStringLiteral("tile_") + lender);
    QTRY_VERIFY(page.panelOpen());
    QQuickItem *card = page.item(QStringLiteral("lenderPanelCard"));
    // The size as drawn: mapping to the scene applies the scale, whereas card->width() stays at
    // the unscaled layout width. The comparisons below need the drawn size.
    const QRectF inWindow = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const auto where = [](const QRectF &r) {
        return qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    };
    // The exact width is checked only where the card keeps its own size. A shrunken card has no
    // fixed expected width; it only has to lie inside the margins and be centred.
    if (ownSize)
        QCOMPARE(inWindow.width(), lender == QLatin1String("Mezy") ? 760.0 : 420.0);
    // The side strips stay free, and a margin inside them.
    QVERIFY2(QRectF(24 + 15, 15, window.width() - 48 - 30, window.height() - 30).contains(inWindow), where(inWindow));
    QVERIFY(qAbs(inWindow.center().x() - window.width() / 2.0) <= 1);
    QVERIFY(qAbs(inWindow.center().y() - window.height() / 2.0) <= 1);
    saveShot(page.window(), QStringLiteral("panel_fit_%1_%2x%3").arg(lender).arg(window.width()).arg(window.height()));

    const QList<QQuickItem *> rows = findAll(card, QStringLiteral("row_"));
    QVERIFY(!rows.isEmpty());
    for (QQuickItem *row : rows) {
        const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        QVERIFY2(inWindow.contains(r), qPrintable(row->objectName() + QStringLiteral(" at ") + where(r)));
    }
    // The last row of the last column, pressed near its right end.
    QQuickItem *last = rows.last();
    // The 6 is in the row's own units, so in a shrunken card the point moves in with the row and
    // stays inside it.
    const QPoint nearRightEnd = last->mapToScene(QPointF(last->width() - 6, last->height() / 2)).toPoint();
    page.click(nearRightEnd);
    QTRY_COMPARE(opener.opened.size(), 1);
}

// Below the card the shadow fades out step by step into the dimmed page; a
// hard block would end in one jump.
void TestFormsPage::panelShadowIsSoft()
{
    using ombrix::test::imageRect;
    using ombrix::test::luminance;
    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_PHD"));
    QTRY_VERIFY(page.panelOpen());
    QTest::qWait(300); // the opening fade
    QQuickItem *card = page.item(QStringLiteral("lenderPanelCard"));
    const QImage shot = page.window()->grabWindow();
    // From here on r is used as pixel positions in the grabbed image, not as scene coordinates.
    const QRect r = imageRect(shot, card->mapRectToScene(QRectF(0, 0, card->width(), card->height())));
    const int x = r.center().x();
    // The reference for the dimmed page is taken 60 pixels below the card, outside the sampled
    // stretch that ends at 40, in the same pixel column.
    const double backdrop = luminance(QColor::fromRgb(shot.pixel(x, r.bottom() + 60)));
    QList<double> profile;
    // QRect::bottom() is the last row inside the rectangle, so + 2 skips one row and keeps a
    // blended card edge out of the profile.
    for (int y = r.bottom() + 2; y <= r.bottom() + 40; ++y)
        profile << luminance(QColor::fromRgb(shot.pixel(x, y)));
    // How much darker the darkest sample is than the dimmed page. Without a shadow this is about
    // zero, and the next check stops the test before the step limit is worked out from it.
    const double depth = backdrop - *std::min_element(profile.begin(), profile.end());
    QVERIFY2(depth > 0.01, qPrintable(QStringLiteral("no shadow below the card (%1)").arg(depth)));
    double biggestStep = 0;
    for (int i = 1; i < profile.size(); ++i)
        biggestStep = std::max(biggestStep, std::abs(profile[i] - profile[i - 1]));
    // No two neighbouring pixels may differ by more than 35 % of the depth. With a depth of 0.10
    // the limit is 0.035; a hard block would make the whole 0.10 in one step and fail.
    QVERIFY2(biggestStep <= depth * 0.35,
             qPrintable(QStringLiteral("a step of %1 in a shadow %2 deep").arg(biggestStep).arg(depth)));
    saveShot(page.window(), QStringLiteral("panel_shadow"));
}

void TestFormsPage::rowOpensItsLink()
{
    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_Mezy"));
    QTRY_VERIFY(page.panelOpen());
    page.click(QStringLiteral("row_Prime Calculator"));
    QTRY_COMPARE(opener.opened.size(), 1);
    // Mezy has several sections, so the address is checked for the name of the section whose row
    // was pressed.
    QVERIFY(opener.opened[0].contains(QStringLiteral("Prime")));
    // Opening a link leaves the panel up, so further rows can be pressed without choosing the
    // lender again.
    QVERIFY(page.panelOpen());
    QVERIFY(!page.messageVisible());
}

void TestFormsPage::przCalculatorShowsMessage()
{
    FakeLinkOpener opener;
    Page page;
    QVERIFY(page.openPrzMessage());
    QVERIFY(opener.opened.isEmpty());

    QQuickItem *text = page.item(QStringLiteral("formsMessageText"));
    QVERIFY(text);
    const QString shown = text->property("text").toString();
    // The text property returns the markup as written, not the rendered words, so the coloured
    // first letter is checked as source text. A change to the span's style has to be made here
    // too.
    QVERIFY(shown.contains(QStringLiteral("<span style=\"color:#E60012; font-weight:800;\">O</span>mbrix")));
    QCOMPARE(text->property("color").value<QColor>(), QColor("#1a237e"));
    saveShot(page.window(), QStringLiteral("message_PRZ"));

    QQuickItem *ok = page.item(QStringLiteral("formsMessageOk"));
    QVERIFY(ok);
    QCOMPARE(ok->property("text").toString(), QStringLiteral("OK"));
    page.click(centreOf(ok));
    QTRY_VERIFY(!page.messageVisible());
    // OK closes the message alone. The panel beneath stays open, and dismissing the message does
    // not open the link after all.
    QVERIFY(page.panelOpen());
    QVERIFY(opener.opened.isEmpty());
}

void TestFormsPage::clickOutsideMessageKeepsPanel()
{
    FakeLinkOpener opener;
    Page page;
    QVERIFY(page.openPrzMessage());
    page.click(QPoint(200, 60)); // beside the message, inside the panel's area
    QTRY_VERIFY(!page.messageVisible());
    // Time for the panel to close as well, in case the same press reached it after closing the
    // message.
    QTest::qWait(150);
    QVERIFY(page.panelOpen());
}

// The message closed from the keyboard: the click that follows at once (the
// hand already on the mouse) reaches the panel's cross.
void TestFormsPage::keyClosedMessageLeavesTheNextClick_data()
{
    QTest::addColumn<QString>("keyName");
    // These strings are key names passed on to keyThenClick(), so their spelling and case matter.
    // The test also compares with "space" to decide whether OK needs the focus.
    QTest::newRow("Space on OK") << "space";
    QTest::newRow("Escape") << "Escape";
}

void TestFormsPage::keyClosedMessageLeavesTheNextClick()
{
    QFETCH(QString, keyName);
    // Key and click go through the X server here instead of QTest's own events, so the test is
    // skipped where that is not available.
    if (!ombrix::test::haveXInput())
        QSKIP("needs an X server and xdotool");
    FakeLinkOpener opener;
    Page page;
    QVERIFY(page.openPrzMessage());
    // The pointer is put on the cross while the message is still open. The click can then follow
    // the key at once, with no movement in between.
    QVERIFY(ombrix::test::pointerTo(ombrix::test::screenCentre(page.item(QStringLiteral("lenderPanelClose")))));
    // Real key presses go to the active window, so the window has to be active before the key is
    // sent.
    page.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(page.window()));
    // Space presses whichever button has the focus, so OK must hold it first. Escape is sent
    // without moving the focus.
    if (keyName == QLatin1String("space")) {
        QQuickItem *ok = page.item(QStringLiteral("formsMessageOk"));
        ok->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ok->hasActiveFocus());
    }
    QTest::qWait(300);
    QVERIFY(ombrix::test::keyThenClick(keyName));
    QTRY_VERIFY(!page.messageVisible());
    // Only the click can have closed the panel, as the key is meant for the message. If that click
    // were swallowed, the panel would stay and this wait would run out.
    QTRY_VERIFY_WITH_TIMEOUT(!page.panelVisible(), 2000);
}

void TestFormsPage::clicksAroundThePanel_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("closes");
    // The default window is 1328 x 900 and the side strips are 24 wide, so they cover x below 24
    // and from 1304 on. The PHD card is 420 wide and centred, from 454 to 874, which puts x 120
    // and 1200 beside it but outside the strips.
    QTest::newRow("left strip") << QPoint(10, 450) << true;
    QTest::newRow("right strip") << QPoint(1318, 450) << true;
    QTest::newRow("left strip, top corner") << QPoint(2, 2) << true;
    QTest::newRow("beside the card, left") << QPoint(120, 450) << false;
    QTest::newRow("beside the card, right") << QPoint(1200, 450) << false;
    // 664 is the middle of the window's width, so this point is straight above the card, within
    // the top margin.
    QTest::newRow("above the card") << QPoint(664, 12) << false;
}

void TestFormsPage::clicksAroundThePanel()
{
    QFETCH(QPoint, point);
    QFETCH(bool, closes);
    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_PHD"));
    QTRY_VERIFY(page.panelOpen());
    page.click(point);
    if (closes) {
        QTRY_VERIFY(!page.panelVisible());
        // The page is usable again: a tile press reaches its tile.
        page.click(QStringLiteral("tile_Car Loan"));
        // Exactly one link: the press that closed the panel opened nothing, and the one on the
        // tile got through.
        QTRY_COMPARE(opener.opened.size(), 1);
    } else {
        // Nothing is expected to change, so a fixed wait gives a wrong close or a stray link time
        // to happen before the checks.
        QTest::qWait(200);
        QVERIFY(page.panelOpen());
        QVERIFY(opener.opened.isEmpty());
    }
}

void TestFormsPage::escapeAndCrossClose_data()
{
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("escape") << true;
    QTest::newRow("cross") << false;
}

void TestFormsPage::escapeAndCrossClose()
{
    QFETCH(bool, useEscape);
    FakeLinkOpener opener;
    Page page;
    page.click(QStringLiteral("tile_ORDE"));
    QTRY_VERIFY(page.panelOpen());
    if (useEscape)
        QTest::keyClick(page.window(), Qt::Key_Escape);
    else
        page.click(QStringLiteral("lenderPanelClose"));
    // Waits until the panel has gone altogether, because the next press is aimed at a tile on the
    // page behind it.
    QTRY_VERIFY(!page.panelVisible());
    // It opens again, and for another lender.
    page.click(QStringLiteral("tile_Mezy"));
    QTRY_VERIFY(page.panelOpen());
    // 760 is the width of Mezy's two-column card, as in lenderTileOpensPanel_data().
    QCOMPARE(page.item(QStringLiteral("lenderPanelCard"))->width(), 760.0);
}

void TestFormsPage::tileLabelElides_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("short") << "Car Loan" << false;
    QTest::newRow("two lines") << "Interest Rate & Product Guide" << false;
    QTest::newRow("longer than three lines")
        << "Residential Interest Rate and Product Guide for Owner Occupied and Investment Lending" << true;
}

void TestFormsPage::tileLabelElides()
{
    QFETCH(QString, label);
    QFETCH(bool, truncated);
    // The label is pasted into the QML source as it is, so test labels must not contain a double
    // quote or a backslash. The tile is the root item here, with no page around it.
    QmlHarness h("import Ombrix.Forms\nFormShortcutButton { label: \"" + label.toUtf8() + "\"; symbol: \"car\" }",
                 QSize(156, 132));
    QQuickItem *text = findItem(h.root, QStringLiteral("tileLabel"));
    QVERIFY(text);
    // Up to three lines are allowed. Only a label that needs more than that is cut, which
    // truncated reports.
    QVERIFY(text->property("lineCount").toInt() <= 3);
    QCOMPARE(text->property("truncated").toBool(), truncated);
    // The label stays inside the tile.
    QVERIFY(text->mapToItem(h.root, QPointF(0, text->height())).y() <= 132);
}

void TestFormsPage::rowLabelElides_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("fits") << "PHD Calculator" << false;
    QTest::newRow("too long for one line")
        << "Specialist Alt Doc Package with Accountant Declaration and Serviceability Workbook" << true;
}

void TestFormsPage::rowLabelElides()
{
    QFETCH(QString, label);
    QFETCH(bool, truncated);
    // The section is written by hand as a plain object with the fields the view is given here:
    // index, title and a list of actions. The label goes in unescaped, so the rule about quotes
    // and backslashes holds here too.
    const QByteArray qml = "import Ombrix.Forms\nLenderSectionView { width: 340; pageState: FormsPageState {}\n"
                           "section: ({ index: 0, title: \"Propel\", actions: [ { index: 0, label: \""
                           + label.toUtf8() + "\", hasMessage: false } ] }) }";
    QmlHarness h(qml, QSize(340, 200));
    QQuickItem *text = findItem(h.root, QStringLiteral("rowLabel"));
    QVERIFY(text);
    QCOMPARE(text->property("lineCount").toInt(), 1);
    QCOMPARE(text->property("truncated").toBool(), truncated);
    // The row's object name carries the full label even when the text shown is cut short, so the
    // lookup works for both rows.
    QQuickItem *row = findItem(h.root, QStringLiteral("row_") + label);
    QVERIFY(row);
    QCOMPARE(row->width(), 340.0); // full width of the column
}

void TestFormsPage::missingLogoLeavesAreaEmpty()
{
    // The warning has to be announced before the QML loads. Qt Test also fails the test if an
    // announced message never arrives, so this line checks that the missing file is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*Cannot open.*"));
    QmlHarness h("import Ombrix.Forms\nFormShortcutButton { label: \"Nobody\"; symbol: \"bankBuilding\";"
                 " imageAsset: \"qrc:/assets/Lender Icon/Nobody.png\" }",
                 QSize(156, 132));
    QQuickItem *image = findItem(h.root, QStringLiteral("tileImage"));
    QQuickItem *symbol = findItem(h.root, QStringLiteral("tileSymbol"));
    QQuickItem *label = findItem(h.root, QStringLiteral("tileLabel"));
    QVERIFY(image && symbol && label);
    // Polled, since an image need not have reached its final status when the QML has just been
    // loaded.
    QTRY_COMPARE(image->property("status").toInt(), 3); // Image.Error
    // The tile is given a symbol as well, but it does not step in for a logo that fails to load.
    // The picture area stays empty and the label still names the lender.
    QVERIFY(!symbol->isVisible());
    QVERIFY(label->isVisible());
    QCOMPARE(label->property("text").toString(), QStringLiteral("Nobody"));
}

int main(int argc, char **argv)
{
    // The style is chosen before any QML is loaded, because Qt Quick Controls cannot switch styles
    // afterwards. The stock QTest main macros leave no place for a call ahead of the application
    // object.
    ombrix::test::useMaterialStyle();
    QGuiApplication app(argc, argv);
    TestFormsPage test;
    // qExec() returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_forms_page.moc"
