// The Forms page's state: what each tile and row does, which links reach the
// default handler, and the diagnostic lines when a link cannot be opened.

#include "fake_link_opener.h"
#include "forms/forms_page_state.h"
#include "forms/forms_table.h"
#include "stdout_capture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ombrix::forms;
using ombrix::forms::test::FakeLinkOpener;
using ombrix::forms::test::StdoutCapture;

namespace {

// A section without a title gives an empty string and is not skipped. One untitled section
// therefore yields a list holding one empty string, which differs from the empty list of a column
// with no sections.
QStringList titles(const QVariantList &sections)
{
    QStringList out;
    for (const auto &s : sections)
        out << s.toMap().value(QStringLiteral("title")).toString();
    return out;
}

// Returns -1 for an unknown label. Pressing lender -1 does nothing, so a misspelt name shows up as
// a panel that never opens.
int lenderIndex(const QString &label)
{
    const auto &l = _lenderShortcuts();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].label == label)
            return int(i);
    return -1;
}

// Finds a row of the open panel by its label: (section index, action index).
std::pair<int, int> rowOf(const FormsPageState &state, const QString &label)
{
    // The indices returned are those stored in the maps, since a section's place within its column
    // need not be its place in the panel. The left column is searched first, and the first
    // matching label wins if two rows share one.
    for (const auto &column : {state.leftSections(), state.rightSections()})
        for (const auto &s : column) {
            const auto section = s.toMap();
            for (const auto &a : section.value(QStringLiteral("actions")).toList()) {
                const auto action = a.toMap();
                if (action.value(QStringLiteral("label")).toString() == label)
                    return {section.value(QStringLiteral("index")).toInt(), action.value(QStringLiteral("index")).toInt()};
            }
        }
    // Callers can tell a missing row by the negative section index. It is also a pair that
    // pressAction ignores.
    return {-1, -1};
}

} // namespace

// Drives the page state directly, without a window. Every test starts from a fresh state, and the
// fake opener is created before it so that links are recorded and not launched. Results are
// compared right after each press with no waiting, so these tests rely on the state opening links
// and sending its signals before the call returns.
class TestFormsState : public QObject {
    Q_OBJECT

private slots:
    void tilesForTheView();
    void generalFormOpensItsLinkAndNoPanel_data();
    void generalFormOpensItsLinkAndNoPanel();
    void lenderOpensItsPanel_data();
    void lenderOpensItsPanel();
    void rowsOpenTheirLinks_data();
    void rowsOpenTheirLinks();
    void przCalculatorShowsMessageOnly();
    void closingThePanelClosesItsMessage();
    void outOfRangePressesDoNothing_data();
    void outOfRangePressesDoNothing();
    void failedOpenWritesDiagnostic_data();
    void failedOpenWritesDiagnostic();
    void openLinkKeepsTheAddressIntact_data();
    void openLinkKeepsTheAddressIntact();
};

void TestFormsState::tilesForTheView()
{
    FormsPageState state;
    const QVariantList general = state.generalForms();
    const QVariantList lenders = state.lenderShortcuts();
    QCOMPARE(general.size(), 4);
    QCOMPARE(lenders.size(), 5);
    for (const auto &t : general) {
        const auto m = t.toMap();
        // General tiles carry a symbol and no image, while the lender checked below carries both.
        // Only the lender tile announces a panel.
        QVERIFY(m.value("image").toString().isEmpty());
        QVERIFY(!m.value("symbol").toString().isEmpty());
        QVERIFY(!m.value("hasPanel").toBool());
    }
    const auto phd = lenders[0].toMap();
    QCOMPARE(phd.value("label").toString(), QStringLiteral("PHD"));
    QCOMPARE(phd.value("image").toString(), QStringLiteral("qrc:/assets/Lender Icon/PHD.png"));
    QCOMPARE(phd.value("symbol").toString(), QStringLiteral("bankBuilding"));
    QVERIFY(phd.value("hasPanel").toBool());
    QVERIFY(!state.panelOpen());
    QVERIFY(!state.messageOpen());
}

void TestFormsState::generalFormOpensItsLinkAndNoPanel_data()
{
    QTest::addColumn<int>("index");
    // The bound matches the count checked in tilesForTheView. The table is indexed directly, so it
    // must hold at least four forms; a fifth would need this number raised to be covered.
    for (int i = 0; i < 4; ++i)
        QTest::addRow("%s", qPrintable(_generalForms()[size_t(i)].label)) << i;
}

void TestFormsState::generalFormOpensItsLinkAndNoPanel()
{
    QFETCH(int, index);
    FakeLinkOpener opener;
    FormsPageState state;
    // The spy also catches a panel that opens and closes again within the press, which the final
    // panelOpen check alone would miss.
    QSignalSpy panel(&state, &FormsPageState::panelChanged);
    state.pressGeneralForm(index);
    QCOMPARE(opener.opened, QStringList{_generalForms()[size_t(index)].url});
    QVERIFY(!state.panelOpen());
    QCOMPARE(panel.count(), 0);
}

void TestFormsState::lenderOpensItsPanel_data()
{
    QTest::addColumn<QString>("lender");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::newRow("PHD") << "PHD" << 420 << 1 << QStringList{""} << QStringList{};
    QTest::newRow("PMA") << "PMA" << 420 << 1 << QStringList{""} << QStringList{};
    QTest::newRow("ORDE") << "ORDE" << 420 << 1 << QStringList{""} << QStringList{};
    QTest::newRow("PRZ") << "PRZ" << 420 << 1 << QStringList{""} << QStringList{};
    QTest::newRow("Mezy") << "Mezy" << 760 << 2 << QStringList{"Propel", "Capitalizer", "Prime"}
                          << QStringList{"Ezy", "Plus", "Specialist"};
}

void TestFormsState::lenderOpensItsPanel()
{
    QFETCH(QString, lender);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);

    FakeLinkOpener opener;
    FormsPageState state;
    QSignalSpy panel(&state, &FormsPageState::panelChanged);
    state.pressLender(lenderIndex(lender));
    // Opening sends exactly one change signal, though title, image, width and sections all change
    // with it. Closing sends the second one, counted at the end.
    QCOMPARE(panel.count(), 1);
    QVERIFY(state.panelOpen());
    QCOMPARE(state.panelTitle(), lender);
    QCOMPARE(state.panelImage(), QStringLiteral("qrc:/assets/Lender Icon/") + lender + QStringLiteral(".png"));
    QCOMPARE(state.panelMaxWidth(), width);
    QCOMPARE(state.panelColumns(), columns);
    QCOMPARE(titles(state.leftSections()), left);
    QCOMPARE(titles(state.rightSections()), right);
    QVERIFY(opener.opened.isEmpty());

    state.closePanel();
    QVERIFY(!state.panelOpen());
    // Closing also drops the sections, so a view bound to them has no old rows left to show.
    QVERIFY(state.leftSections().isEmpty());
    QCOMPARE(panel.count(), 2);
}

void TestFormsState::rowsOpenTheirLinks_data()
{
    QTest::addColumn<QString>("lender");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("url");
    // Rows that show a message are left out, as they open no link. The loop reads each tile's
    // panel directly, so every lender in the table must have one.
    for (const auto &tile : _lenderShortcuts())
        for (const auto &section : tile.panel->sections)
            for (const auto &a : section.actions)
                if (!a.message)
                    QTest::addRow("%s/%s", qPrintable(tile.label), qPrintable(a.label)) << tile.label << a.label << a.url;
}

void TestFormsState::rowsOpenTheirLinks()
{
    QFETCH(QString, lender);
    QFETCH(QString, row);
    QFETCH(QString, url);
    FakeLinkOpener opener;
    FormsPageState state;
    state.pressLender(lenderIndex(lender));
    // The panel must already be open: rowOf searches the state's current sections, and those are
    // empty without a panel.
    const auto [s, a] = rowOf(state, row);
    // Stops here when the label is not found, so that a missing row is not reported as a wrong
    // link.
    QVERIFY(s >= 0);
    state.pressAction(s, a);
    QCOMPARE(opener.opened, QStringList{url});
    QVERIFY(!state.messageOpen());
    QVERIFY(state.panelOpen());
}

void TestFormsState::przCalculatorShowsMessageOnly()
{
    FakeLinkOpener opener;
    FormsPageState state;
    QSignalSpy message(&state, &FormsPageState::messageChanged);
    state.pressLender(lenderIndex(QStringLiteral("PRZ")));
    const auto [s, a] = rowOf(state, QStringLiteral("PRZ Calculator"));
    state.pressAction(s, a);
    QVERIFY(opener.opened.isEmpty());
    QVERIFY(state.messageOpen());
    QCOMPARE(state.message(), QStringLiteral("PRZ Calculator is NOT Available. Please ask Ombrix Team for help"));
    // The state offers the same notice in two forms: message() is plain text, compared in full
    // above, and messageMarkup() adds the colour for display.
    QVERIFY(state.messageMarkup().contains(QStringLiteral("#E60012")));
    QCOMPARE(message.count(), 1);

    state.closeMessage();
    QVERIFY(!state.messageOpen());
    QVERIFY(state.panelOpen());
    // One signal for opening and one for closing, so the view hears of both changes.
    QCOMPARE(message.count(), 2);

    // The other PRZ row still opens its package.
    const auto [s2, a2] = rowOf(state, QStringLiteral("Alt Doc Package"));
    state.pressAction(s2, a2);
    QCOMPARE(opener.opened.size(), 1);
    QVERIFY(opener.opened[0].endsWith(QStringLiteral(".zip")));
}

void TestFormsState::closingThePanelClosesItsMessage()
{
    FakeLinkOpener opener;
    FormsPageState state;
    state.pressLender(lenderIndex(QStringLiteral("PRZ")));
    const auto [s, a] = rowOf(state, QStringLiteral("PRZ Calculator"));
    state.pressAction(s, a);
    QVERIFY(state.messageOpen());
    // No closeMessage call is made first: closing the panel has to take the message with it, or
    // the notice would be left without its panel.
    state.closePanel();
    QVERIFY(!state.messageOpen());
    QVERIFY(!state.panelOpen());
    // With no panel, a row press has nothing to act on.
    state.pressAction(s, a);
    QVERIFY(!state.messageOpen());
}

void TestFormsState::outOfRangePressesDoNothing_data()
{
    QTest::addColumn<int>("general");
    QTest::addColumn<int>("lender");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("action");
    QTest::newRow("negative") << -1 << -1 << -1 << -1;
    // Each value is one past the last valid index or beyond it: general forms run 0 to 3, lenders
    // 0 to 4, and the Mezy panel's sections 0 to 5.
    QTest::newRow("past the end") << 4 << 5 << 6 << 2;
    // Section 2 exists in the Mezy panel, so this row gets past the section check and tests the
    // action index alone. The two 99s keep the tile presses out of range as well.
    QTest::newRow("action past its section") << 99 << 99 << 2 << 1;
}

void TestFormsState::outOfRangePressesDoNothing()
{
    QFETCH(int, general);
    QFETCH(int, lender);
    QFETCH(int, section);
    QFETCH(int, action);
    FakeLinkOpener opener;
    FormsPageState state;
    state.pressGeneralForm(general);
    state.pressLender(lender);
    // Must be checked before the Mezy panel is opened on purpose just below.
    QVERIFY(!state.panelOpen());
    // With no panel open a row press does nothing whatever its indices are. A real panel is needed
    // for the section and action values to be tested at all.
    state.pressLender(lenderIndex(QStringLiteral("Mezy")));
    state.pressAction(section, action);
    QVERIFY(opener.opened.isEmpty());
    QVERIFY(!state.messageOpen());
}

void TestFormsState::failedOpenWritesDiagnostic_data()
{
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("form tile") << false << QByteArray("Open form link failed: handler missing\n");
    QTest::newRow("lender row") << true << QByteArray("Open lender link failed: handler missing\n");
}

void TestFormsState::failedOpenWritesDiagnostic()
{
    QFETCH(bool, fromPanel);
    QFETCH(QByteArray, line);
    FakeLinkOpener opener;
    // The opener then reports this text as the reason for failure. It still records the address,
    // which is why the list holds one entry at the end.
    opener.failWith = QStringLiteral("handler missing");
    FormsPageState state;
    // Capturing starts here and ends with take(), so the press has to happen in between.
    StdoutCapture capture;
    if (fromPanel) {
        state.pressLender(lenderIndex(QStringLiteral("PHD")));
        const auto [s, a] = rowOf(state, QStringLiteral("PHD Calculator"));
        state.pressAction(s, a);
    } else {
        state.pressGeneralForm(0);
    }
    // The whole output is compared: the prefix tells a form tile from a lender row, the handler's
    // reason follows, and there is exactly one line ending.
    QCOMPARE(capture.take(), line);
    QCOMPARE(opener.opened.size(), 1);
    QVERIFY(!state.messageOpen());
}

// Characters a command interpreter would act on (&, ^, %) reach the handler as
// part of the address; an empty link reaches nothing and writes nothing.
void TestFormsState::openLinkKeepsTheAddressIntact_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QByteArray>("diagnostic");
    QTest::newRow("empty") << QString() << QStringList{} << QByteArray();
    QTest::newRow("query with ampersands")
        << "https://files.example/s/doc.pdf?dl=1&sig=a%2Fb"
        << QStringList{"https://files.example/s/doc.pdf?dl=1&sig=a%2Fb"} << QByteArray();
    // The bare caret at the end is encoded to %5E, while the escapes already present stay as they
    // are. Encoding %25 a second time would give %2525 and a different address.
    QTest::newRow("caret and percent")
        << "https://files.example/s/a%20b%5E.xlsm?x=%25&y=^"
        << QStringList{"https://files.example/s/a%20b%5E.xlsm?x=%25&y=%5E"} << QByteArray();
    // The space in the host and the port that is not a number make this invalid, so the handler is
    // never called. Only the start of the line is given, because the wording of the reason is not
    // fixed by this test.
    QTest::newRow("unreadable address")
        << "https://exa mple.com:notaport/" << QStringList{}
        << QByteArray("Open form link failed: ");
}

void TestFormsState::openLinkKeepsTheAddressIntact()
{
    QFETCH(QString, url);
    QFETCH(QStringList, opened);
    QFETCH(QByteArray, diagnostic);
    FakeLinkOpener opener;
    StdoutCapture capture;
    openLink(url, kFormLinkFailedPrefix);
    // Taken before the checks, so that their own output is not mixed into the captured text.
    const QByteArray out = capture.take();
    QCOMPARE(opener.opened, opened);
    // Silence needs a branch of its own, as every text starts with an empty prefix and the check
    // below would not prove that nothing was written. With a prefix, the output must be one single
    // line, ended by its only line break.
    if (diagnostic.isEmpty())
        QVERIFY2(out.isEmpty(), out.constData());
    else
        QVERIFY2(out.startsWith(diagnostic) && out.endsWith('\n') && out.count('\n') == 1, out.constData());
}

// No window or screen is needed: the state is an ordinary object, so a core application is enough.
QTEST_GUILESS_MAIN(TestFormsState)
#include "tst_forms_state.moc"
