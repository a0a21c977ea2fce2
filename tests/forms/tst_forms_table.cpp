// The fixed table of forms and lenders, and the rules that lay out a panel.

#include "forms/forms_table.h"

#include <QSet>
#include <QUrl>
#include <QtTest>

using namespace ombrix::forms;

// addColumn, newRow and QFETCH carry FormSymbol through Qt's metatype system, which learns the
// type here. The macro has to stand at global scope, outside the unnamed namespace below, because
// it specialises a Qt template.
Q_DECLARE_METATYPE(ombrix::forms::FormSymbol)

namespace {

// Compares labels exactly, case included, and gives the first match or null. The pointer refers to
// the table's own element, so it is good only as long as that table lives.
const _FormShortcut *lenderByLabel(const QString &label)
{
    for (const auto &s : _lenderShortcuts())
        if (s.label == label)
            return &s;
    return nullptr;
}

// Builds a made-up panel so that the layout rules can be tested on counts alone. An empty left
// means that the panel gives no count of its own, which is different from a count of 0.
_LenderPanel panelWith(int columns, int sections, std::optional<int> left)
{
    _LenderPanel p{QStringLiteral("T"), QStringLiteral("assets/Lender Icon/T.png"), {}, columns, left};
    // Sections are titled "0", "1" and so on, with one action each. A count of 0 leaves the list
    // empty.
    for (int i = 0; i < sections; ++i)
        p.sections.push_back({QString::number(i), {{QStringLiteral("a"), QStringLiteral("https://x.example/a"), {}}}});
    return p;
}

// Drops the query and fragment, so a suffix check sees the document name: "a.pdf?v=1" still ends
// in ".pdf" here.
QString pathOf(const QString &url) { return QUrl(url).path(); }

} // namespace

// Qt Test runs the private slots in the order declared. It pairs each slot with the _data slot of
// the same name and calls it once per row, so renaming one of a pair means renaming both.
class TestFormsTable : public QObject {
    Q_OBJECT

private slots:
    void generalForms_data();
    void generalForms();
    void lenders_data();
    void lenders();
    void lenderOrder();
    void actionLinks_data();
    void actionLinks();
    void linksAreDistinct();
    void leftColumnCount_data();
    void leftColumnCount();
    void panelWidth_data();
    void panelWidth();
    void messageMarkup_data();
    void messageMarkup();
};

void TestFormsTable::generalForms_data()
{
    // Rows look forms up by position, not by label, so reordering the table fails this test even
    // when its content is unchanged.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<FormSymbol>("symbol");
    QTest::newRow("guide") << 0 << "Interest Rate & Product Guide" << FormSymbol::OpenBook;
    QTest::newRow("application") << 1 << "Application & Privacy Form" << FormSymbol::House;
    QTest::newRow("valuation") << 2 << "Valuation Form" << FormSymbol::HouseWithOffice;
    QTest::newRow("car") << 3 << "Car Loan" << FormSymbol::Car;
}

void TestFormsTable::generalForms()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(FormSymbol, symbol);
    // A failed QCOMPARE returns from the slot, so the indexing below is reached only with four
    // entries, and the highest index in the rows is 3.
    QCOMPARE(_generalForms().size(), size_t(4));
    const auto &form = _generalForms()[size_t(index)];
    QCOMPARE(form.label, label);
    QCOMPARE(form.icon, symbol);
    // A general form opens its link directly, so it has neither a picture nor a panel. Lender
    // tiles are the reverse: they have both, and an empty url.
    QVERIFY(!form.imageAsset);
    QVERIFY(!form.panel);
    // Strict mode rejects text such as an unescaped space, which the default tolerant mode would
    // quietly repair.
    const QUrl url(form.url, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(form.url));
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    // Upper or lower case is accepted here, while the suffix check in actionLinks() is
    // case-sensitive.
    QVERIFY2(pathOf(form.url).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive), qPrintable(form.url));
}

void TestFormsTable::lenders_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<FormSymbol>("symbol");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("leftCount"); // -1: none
    QTest::addColumn<QStringList>("sectionTitles"); // "" for an untitled section
    QTest::addColumn<QList<QStringList>>("actions");

    // One empty string stands for one untitled section. An empty list would mean a panel without
    // sections and would fail the size check in lenders().
    QTest::newRow("PHD") << "PHD" << FormSymbol::BankBuilding << 1 << -1 << QStringList{""}
                         << QList<QStringList>{{"PHD Calculator", "Alt Doc Accountant Letter"}};
    QTest::newRow("PMA") << "PMA" << FormSymbol::Briefcase << 1 << -1 << QStringList{""}
                         << QList<QStringList>{{"PMA Calculator", "Alt Doc Package"}};
    QTest::newRow("ORDE") << "ORDE" << FormSymbol::OfficeBlock << 1 << -1 << QStringList{""}
                          << QList<QStringList>{{"ORDE Calculator", "Alt Doc Package"}};
    QTest::newRow("PRZ") << "PRZ" << FormSymbol::ApartmentBlock << 1 << -1 << QStringList{""}
                         << QList<QStringList>{{"PRZ Calculator", "Alt Doc Package"}};
    // Of the six sections, the first three (Propel, Capitalizer, Prime) go in the left column.
    // Titles and action lists are matched by position, so a section added to one list needs an
    // entry at the same place in the other.
    QTest::newRow("Mezy") << "Mezy" << FormSymbol::EstateAgent << 2 << 3
                          << QStringList{"Propel", "Capitalizer", "Prime", "Ezy", "Plus", "Specialist"}
                          << QList<QStringList>{{"Propel Calculator", "Propel Alt Doc Package"},
                                                {"Capitalizer Calculator", "Capitalizer Alt Doc Package"},
                                                {"Prime Calculator"},
                                                {"Ezy Calculator", "Ezy Alt Doc Package"},
                                                {"Plus Calculator", "Plus Alt Doc Package"},
                                                {"Specialist Calculator", "Specialist Alt Doc Package"}};
}

void TestFormsTable::lenders()
{
    QFETCH(QString, label);
    QFETCH(FormSymbol, symbol);
    QFETCH(int, columns);
    QFETCH(int, leftCount);
    QFETCH(QStringList, sectionTitles);
    QFETCH(QList<QStringList>, actions);

    const _FormShortcut *tile = lenderByLabel(label);
    // Ends the slot when the label is not found, before the pointer is used.
    QVERIFY(tile);
    QCOMPARE(tile->icon, symbol);
    QVERIFY(tile->url.isEmpty());
    // The path is built from the label, so PHD must use "assets/Lender Icon/PHD.png". The tile and
    // its panel are both held to it, which keeps the two pictures the same.
    const QString logo = QStringLiteral("assets/Lender Icon/") + label + QStringLiteral(".png");
    QCOMPARE(tile->imageAsset.value_or(QString()), logo);
    QVERIFY(tile->panel);

    const _LenderPanel &panel = *tile->panel;
    QCOMPARE(panel.title, label);
    QCOMPARE(panel.imageAsset, logo);
    QCOMPARE(panel.columns, columns);
    // An absent count becomes -1 to match the marker used in the rows.
    QCOMPARE(panel.leftColumnCount.value_or(-1), leftCount);
    // Must come before the loop, which indexes panel.sections by the length of the expected
    // titles.
    QCOMPARE(int(panel.sections.size()), sectionTitles.size());
    for (int s = 0; s < sectionTitles.size(); ++s) {
        const auto &section = panel.sections[size_t(s)];
        QCOMPARE(section.title.value_or(QString()), sectionTitles[s]);
        // The line above cannot tell an absent title from an empty one, since both read as "".
        // This one requires an untitled section to have no title at all.
        QCOMPARE(section.title.has_value(), !sectionTitles[s].isEmpty());
        // Gathering the labels first lets one comparison cover their number, order and wording.
        QStringList got;
        for (const auto &a : section.actions)
            got << a.label;
        QCOMPARE(got, actions[s]);
    }
}

void TestFormsTable::lenderOrder()
{
    // lenders() finds tiles by label, so it would miss a changed order or an extra tile. Comparing
    // the whole list catches both.
    QStringList labels;
    for (const auto &s : _lenderShortcuts())
        labels << s.label;
    QCOMPARE(labels, (QStringList{"PHD", "PMA", "ORDE", "PRZ", "Mezy"}));
}

// Every row opens the right kind of document; only the PRZ calculator has a
// message and no link.
void TestFormsTable::actionLinks_data()
{
    // The rows come from the table itself, so a new link is checked without a new row here. Which
    // labels must exist is fixed separately in lenders_data().
    QTest::addColumn<QString>("lender");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("hasMessage");
    // Relies on each lender tile having a panel, as lenders() requires.
    for (const auto &tile : _lenderShortcuts())
        for (const auto &section : tile.panel->sections)
            for (const auto &a : section.actions)
                QTest::addRow("%s/%s", qPrintable(tile.label), qPrintable(a.label))
                    << tile.label << a.label << a.url << a.message.has_value();
}

void TestFormsTable::actionLinks()
{
    QFETCH(QString, lender);
    QFETCH(QString, label);
    QFETCH(QString, url);
    QFETCH(bool, hasMessage);

    // Lender and label must both match, so the PRZ "Alt Doc Package" row still goes through the
    // link checks below.
    if (lender == QLatin1String("PRZ") && label == QLatin1String("PRZ Calculator")) {
        QVERIFY(hasMessage);
        QVERIFY(url.isEmpty());
        // The calculator is the first action of the single PRZ section, an order that lenders()
        // fixes. The hasMessage check above has already ended the slot if there is no message to
        // read.
        const auto &a = lenderByLabel(lender)->panel->sections[0].actions[0];
        QCOMPARE(*a.message, QStringLiteral("PRZ Calculator is NOT Available. Please ask Ombrix Team for help"));
        return;
    }
    QVERIFY(!hasMessage);
    const QUrl parsed(url, QUrl::StrictMode);
    QVERIFY2(parsed.isValid(), qPrintable(url));
    QCOMPARE(parsed.scheme(), QStringLiteral("https"));
    const QString path = pathOf(url);
    // The end of the label decides the file type: "PMA Calculator" needs .xlsm, "Alt Doc Package"
    // .zip, and anything else, such as "Alt Doc Accountant Letter", .pdf.
    QString kind;
    if (label.endsWith(QLatin1String("Calculator")))
        kind = QStringLiteral(".xlsm");
    else if (label.endsWith(QLatin1String("Package")))
        kind = QStringLiteral(".zip");
    else
        kind = QStringLiteral(".pdf");
    QVERIFY2(path.endsWith(kind), qPrintable(url));
    // A Mezy product row links to that product's own document.
    if (lender == QLatin1String("Mezy"))
        QVERIFY2(path.contains(label.section(QLatin1Char(' '), 0, 0)), qPrintable(url));
    else
        QVERIFY2(path.contains(QLatin1Char('/') + lender + QLatin1Char('/')), qPrintable(url));
}

void TestFormsTable::linksAreDistinct()
{
    QSet<QString> seen;
    int count = 0;
    // A failed QVERIFY2 returns from the lambda only, so the loops below carry on and can report
    // further repeats. Empty links, like that of the PRZ calculator, are skipped because they open
    // nothing.
    auto add = [&](const QString &url) {
        if (url.isEmpty())
            return;
        // Counted before the check, so a repeated link raises count but not the set, and the final
        // comparison fails as well.
        ++count;
        QVERIFY2(!seen.contains(url), qPrintable(url));
        seen.insert(url);
    };
    for (const auto &f : _generalForms())
        add(f.url);
    for (const auto &tile : _lenderShortcuts())
        for (const auto &section : tile.panel->sections)
            for (const auto &a : section.actions)
                add(a.url);
    QCOMPARE(seen.size(), count);
}

void TestFormsTable::leftColumnCount_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("given"); // -1: none
    QTest::addColumn<int>("expected");
    // Without a count the left column takes half the sections, rounded up: 5 gives 3 on the left
    // and 2 on the right.
    QTest::newRow("two columns, five sections, no count: rounded up") << 2 << 5 << -1 << 3;
    QTest::newRow("two columns, six sections, no count") << 2 << 6 << -1 << 3;
    QTest::newRow("two columns, one section, no count") << 2 << 1 << -1 << 1;
    QTest::newRow("two columns, two sections, no count") << 2 << 2 << -1 << 1;
    QTest::newRow("count given") << 2 << 6 << 2 << 2;
    // A given count is held between 1 and the number of sections, so with 4 sections 0 becomes 1
    // and 9 becomes 4.
    QTest::newRow("count zero is raised to one") << 2 << 4 << 0 << 1;
    QTest::newRow("negative count is raised to one") << 2 << 4 << -3 << 1;
    QTest::newRow("count above sections is cut to all") << 2 << 4 << 9 << 4;
    QTest::newRow("three columns count as two") << 3 << 5 << -1 << 3;
    // With one column the given count has no effect: 1 is asked for, yet all 4 sections stay.
    QTest::newRow("one column keeps every section") << 1 << 4 << 1 << 4;
}

void TestFormsTable::leftColumnCount()
{
    QFETCH(int, columns);
    QFETCH(int, sections);
    QFETCH(int, given);
    QFETCH(int, expected);
    // "-3" is a real count here, not "none"; only -1 stands for absent.
    std::optional<int> left = given == -1 ? std::nullopt : std::optional<int>(given);
    QCOMPARE(leftColumnSectionCount(panelWith(columns, sections, left)), expected);
}

void TestFormsTable::panelWidth_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("width");
    // The width changes at two columns: 0 and 1 give 420, 2 and 3 give 760.
    QTest::newRow("one") << 1 << 420;
    QTest::newRow("zero") << 0 << 420;
    QTest::newRow("two") << 2 << 760;
    QTest::newRow("three") << 3 << 760;
}

void TestFormsTable::panelWidth()
{
    QFETCH(int, columns);
    QFETCH(int, width);
    QCOMPARE(panelMaxWidth(panelWith(columns, 2, std::nullopt)), width);
    // These checks use the real table and not the row's values, so they repeat unchanged for each
    // row.
    QCOMPARE(panelMaxWidth(*lenderByLabel(QStringLiteral("Mezy"))->panel), 760);
    QCOMPARE(panelMaxWidth(*lenderByLabel(QStringLiteral("PHD"))->panel), 420);
    QCOMPARE(leftColumnSectionCount(*lenderByLabel(QStringLiteral("Mezy"))->panel), 3);
}

void TestFormsTable::messageMarkup_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("markup");
    QTest::newRow("PRZ notice")
        << "PRZ Calculator is NOT Available. Please ask Ombrix Team for help"
        << "PRZ Calculator is NOT Available. Please ask <span style=\"color:#E60012; font-weight:800;\">O</span>mbrix Team for help";
    // The result does not contain the text passed in: "moved" is lost and the fixed notice
    // appears. A new message about this calculator would therefore not reach the screen as
    // written.
    QTest::newRow("any PRZ Calculator message shows the fixed notice")
        << "PRZ Calculator moved"
        << "PRZ Calculator is NOT Available. Please ask <span style=\"color:#E60012; font-weight:800;\">O</span>mbrix Team for help";
    // The coloured O belongs to the fixed notice. The same name in other text gets no span.
    QTest::newRow("other text is plain") << "Ask Ombrix" << "Ask Ombrix";
    // The result is markup, so &, < and > in ordinary text must be escaped, or "<b>" would turn
    // the text bold instead of being shown.
    QTest::newRow("markup in other text is shown, not applied") << "<b>1 & 2</b>" << "&lt;b&gt;1 &amp; 2&lt;/b&gt;";
}

void TestFormsTable::messageMarkup()
{
    QFETCH(QString, message);
    QFETCH(QString, markup);
    // The full name is needed because inside this class a bare messageMarkup means the test slot,
    // which takes no argument.
    QCOMPARE(ombrix::forms::messageMarkup(message), markup);
}

QTEST_APPLESS_MAIN(TestFormsTable)
#include "tst_forms_table.moc"
