// The start-up update check against a real HTTP server on 127.0.0.1.
#include "app_version.h"
#include "appcast_updater.h"
#include "fake/fake_update_service.h"
#include "feed_server.h"
#include "stdout_capture.h"
#include "update_check.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

// Drives the update check against a local HTTP server and a fake update service, then tests its
// text helpers and the real configuration one by one. runCheck is the common path: it captures
// standard output, runs the check and returns what was written, so a test can compare the log with
// the calls the service recorded. Order matters: a server gets its status, body or silence before
// the check runs, and its requests are read afterwards. The table tests pair a slot that fills
// rows with one that fetches a row by column name.
const QByteArray kPrefix = QByteArrayLiteral("更新检查失败: ");
// One entry only: comparing the whole call list with this also fails when the service is asked
// twice.
const QStringList kAsked{QStringLiteral("checkForUpdates interactive")};

// Runs the check and returns the diagnostic output it wrote.
QByteArray runCheck(const QUrl &url, const QString &local, platform::UpdateService *service,
                    std::chrono::milliseconds limit = app::kUpdateCheckTimeLimit)
{
    // The capture must exist before the check starts. Its text is read as soon as checkUpdate
    // returns, so these tests rely on the request, the comparison and any logging being finished
    // by then.
    test::StdoutCapture capture;
    // The installed version is passed as a callable holding its own copy of the string. The
    // service remains owned by the calling test, which inspects it after the check.
    app::checkUpdate(app::UpdateCheck{url, [local] { return local; }, service, limit});
    return capture.text();
}

} // namespace

// Qt Test runs the private slots in declaration order, except those ending in _data, which it
// calls to fill the rows for the slot of the same name. Each row runs its test again with new
// local objects, so no server or service state carries over between rows.
class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void comparesFeedVersion_data();
    void comparesFeedVersion();
    void sendsOneGetForTheFeed();
    void connectionRefusedIsLogged();
    void silentServerTimesOut();
    void serviceFailureIsLogged();

    void firstInvalidUtf8_data();
    void firstInvalidUtf8();
    void findFeedVersion_data();
    void findFeedVersion();
    void versionWithoutBuild_data();
    void versionWithoutBuild();
    void feedAddressAndService();
};

void TestUpdateCheck::comparesFeedVersion_data()
{
    // Column names and types must agree with the QFETCH calls in comparesFeedVersion; a mismatch
    // shows only at run time, not when compiling.
    QTest::addColumn<QString>("local");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("diagnostic"); // whole output expected, after the prefix

    using test::appcast;
    QTest::newRow("same version") << "5.0.5" << 200 << appcast({"5.0.5"}) << false << QByteArray();
    QTest::newRow("newer version") << "5.0.5" << 200 << appcast({"5.0.6"}) << true << QByteArray();
    // The check tests for difference, not for order: with 5.0.5 installed, a feed offering 5.0.4
    // still makes it ask the service.
    QTest::newRow("older version") << "5.0.5" << 200 << appcast({"5.0.4"}) << true << QByteArray();
    // The feed's text is compared as it stands. Its build number is not cut off, so 5.0.5+12
    // differs from 5.0.5.
    QTest::newRow("feed carries a build number") << "5.0.5" << 200 << appcast({"5.0.5+12"}) << true << QByteArray();
    QTest::newRow("non-ASCII version, same") << "5.0.5 β" << 200 << appcast({"5.0.5 β"}) << false << QByteArray();
    // Only the first version in the feed counts. Here it equals the local one, so the later 5.0.6
    // and 5.0.7 are ignored; the next row swaps the order and gets the opposite result.
    QTest::newRow("first of several items, same")
        << "5.0.5" << 200 << appcast({"5.0.5", "5.0.6", "5.0.7"}) << false << QByteArray();
    QTest::newRow("first of several items, other")
        << "5.0.5" << 200 << appcast({"5.0.6", "5.0.5"}) << true << QByteArray();
    // A version given as an attribute of the enclosure is not looked at. With no version element
    // found, the check ends without asking or logging.
    QTest::newRow("version only as an attribute")
        << "5.0.5" << 200
        << QByteArray("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
                      "<enclosure url=\"https://u.example/a.exe\" sparkle:version=\"5.0.6\"/></item></channel></rss>")
        << false << QByteArray();
    // Nothing is trimmed: " 5.0.5 " with its spaces is a different string from "5.0.5", so the
    // service is asked.
    QTest::newRow("spaces around the version")
        << "5.0.5" << 200 << QByteArray("<item><sparkle:version> 5.0.5 </sparkle:version></item>") << true
        << QByteArray();
    QTest::newRow("version split over two lines")
        << "5.0.5" << 200 << QByteArray("<item><sparkle:version>5.0.6\n</sparkle:version></item>") << false
        << QByteArray();
    QTest::newRow("split by a carriage return")
        << "5.0.5" << 200 << QByteArray("<sparkle:version>5.0\r6</sparkle:version>") << false << QByteArray();
    // The literal is split before the 6 because a hex escape takes every hex digit that follows;
    // joined up, the 6 would become part of the last escape.
    QTest::newRow("split by a line separator")
        << "5.0.5" << 200 << QByteArray("<sparkle:version>5.0\xe2\x80\xa8" "6</sparkle:version>") << false
        << QByteArray();
    // The first element holds a line feed and cannot match, so the search moves on to the second.
    // That one gives 5.0.7, which differs from 5.0.5, and the service is asked.
    QTest::newRow("split element, then one on a line")
        << "5.0.5" << 200
        << QByteArray("<sparkle:version>\n5.0.5</sparkle:version>\n<sparkle:version>5.0.7</sparkle:version>")
        << true << QByteArray();
    QTest::newRow("tag in another case")
        << "5.0.5" << 200 << QByteArray("<Sparkle:Version>5.0.6</Sparkle:Version>") << false << QByteArray();
    QTest::newRow("empty local version") << "" << 200 << appcast({"5.0.5"}) << true << QByteArray();
    // An empty element counts as a version that was found. It equals the empty local version, so
    // nothing is asked.
    QTest::newRow("empty local and feed versions")
        << "" << 200 << QByteArray("<sparkle:version></sparkle:version>") << false << QByteArray();
    QTest::newRow("empty body") << "5.0.5" << 200 << QByteArray() << false << QByteArray();
    QTest::newRow("404 page is searched, nothing logged")
        << "5.0.5" << 404 << QByteArray("<html><body><h1>Not Found</h1></body></html>") << false << QByteArray();
    // The HTTP status does not decide anything: a 404 whose body holds a differing version leads
    // to the same question as a 200.
    QTest::newRow("404 status with a feed body")
        << "5.0.5" << 404 << appcast({"5.0.6"}) << true << QByteArray();
    QTest::newRow("500 status with the same version")
        << "5.0.5" << 500 << appcast({"5.0.5"}) << false << QByteArray();
    // The whole body is validated before it is searched, so a bad byte after a good version still
    // stops the check. The offset is 17 bytes of start tag, 5 of version and 18 of end tag: 40.
    QTest::newRow("invalid UTF-8")
        << "5.0.5" << 200 << QByteArray("<sparkle:version>5.0.6</sparkle:version>\xff") << false
        << QByteArray("Exception: The update feed is not valid UTF-8 (byte 40)\n");
    // C0 BC is a two-byte spelling of "<", which UTF-8 forbids because one byte is enough. The
    // error names byte 0, where the sequence starts.
    QTest::newRow("overlong UTF-8 before the version")
        << "5.0.5" << 200 << QByteArray("\xc0\xbc<sparkle:version>5.0.6</sparkle:version>") << false
        << QByteArray("Exception: The update feed is not valid UTF-8 (byte 0)\n");
    QTest::newRow("UTF-8 cut off at the end")
        << "5.0.5" << 200 << QByteArray("<sparkle:version>5.0.6</sparkle:version>\xe2\x82") << false
        << QByteArray("Exception: The update feed is not valid UTF-8 (byte 40)\n");
}

void TestUpdateCheck::comparesFeedVersion()
{
    QFETCH(QString, local);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, asked);
    QFETCH(QByteArray, diagnostic);

    test::FeedServer server;
    server.status = status;
    server.body = body;
    platform::FakeUpdateService service;
    const QByteArray out = runCheck(server.url(), local, &service);

    // Compares the complete list, so a row that expects no question fails on any call at all.
    QCOMPARE(service.calls, asked ? kAsked : QStringList());
    // An empty diagnostic means that nothing at all may be written, not even the prefix.
    QCOMPARE(out, diagnostic.isEmpty() ? QByteArray() : kPrefix + diagnostic);
}

void TestUpdateCheck::sendsOneGetForTheFeed()
{
    test::FeedServer server;
    server.body = test::appcast({"5.0.5"});
    platform::FakeUpdateService service;
    runCheck(server.url(), QStringLiteral("5.0.5"), &service);

    QCOMPARE(server.requests.size(), 1);
    // HTTP lines end in CR LF. Splitting at the line feed leaves the carriage return behind, which
    // trimmed() removes before the comparison.
    const QList<QByteArray> lines = server.requests.first().split('\n');
    QCOMPARE(lines.first().trimmed(), QByteArray("GET /updater/appcast.xml HTTP/1.1"));
    // Header names are case-insensitive in HTTP, so each is cut at the colon and lowered before it
    // is compared.
    for (const QByteArray &line : lines) {
        // A fresh client: no cookies, credentials or caching headers of ours.
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        QVERIFY2(name != "cookie" && name != "authorization" && name != "if-none-match"
                     && name != "if-modified-since",
                 line.constData());
    }
}

void TestUpdateCheck::connectionRefusedIsLogged()
{
    platform::FakeUpdateService service;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/updater/appcast.xml").arg(test::closedPort()));
    const QByteArray out = runCheck(url, QStringLiteral("5.0.5"), &service);

    QVERIFY(service.calls.isEmpty());
    // Reported as a refusal, not by waiting out the time limit.
    QCOMPARE(out, kPrefix + "Connection refused\n");
}

void TestUpdateCheck::silentServerTimesOut()
{
    test::FeedServer server;
    server.silent = true;
    platform::FakeUpdateService service;
    QElapsedTimer clock;
    // Started before the check, so the elapsed time covers the whole wait and can be held against
    // the 300 ms limit below.
    clock.start();
    const QByteArray out = runCheck(server.url(), QStringLiteral("5.0.5"), &service, 300ms);

    QVERIFY(service.calls.isEmpty());
    QCOMPARE(out, kPrefix + "Exception: The update feed did not answer within 300 ms\n");
    QCOMPARE(server.requests.size(), 1); // it did reach the server
    QVERIFY(clock.elapsed() >= 300);     // waited for the limit, not less
}

void TestUpdateCheck::serviceFailureIsLogged()
{
    test::FeedServer server;
    server.body = test::appcast({"5.1.0"});
    platform::FakeUpdateService service;
    service.failWith = QStringLiteral("updater is not available");
    const QByteArray out = runCheck(server.url(), QStringLiteral("5.0.5"), &service);

    // The fake records the call even when it is told to fail, which shows that the check got as
    // far as asking. The failure text then appears under the same prefix as a network error,
    // without "Exception: ".
    QCOMPARE(service.calls, kAsked);
    QCOMPARE(out, kPrefix + "updater is not available\n");
}

void TestUpdateCheck::firstInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The offset is that of the first byte of the bad sequence, not of the byte that breaks it; -1
    // means that all bytes are valid.
    QTest::addColumn<int>("offset");

    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("ASCII") << QByteArray("<rss/>") << -1;
    QTest::newRow("two-byte é") << QByteArray("caf\xc3\xa9") << -1;
    QTest::newRow("three-byte 更") << QByteArray("\xe6\x9b\xb4") << -1;
    QTest::newRow("four-byte emoji") << QByteArray("a\xf0\x9f\x98\x80") << -1;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf<rss/>") << -1;
    QTest::newRow("highest code point") << QByteArray("\xf4\x8f\xbf\xbf") << -1;
    QTest::newRow("stray continuation") << QByteArray("ab\x80") << 2;
    QTest::newRow("overlong slash C0") << QByteArray("\xc0\xaf") << 0;
    QTest::newRow("overlong C1") << QByteArray("x\xc1\xbf") << 1;
    QTest::newRow("overlong three-byte") << QByteArray("\xe0\x80\xaf") << 0;
    // F0 8F BF BF would decode to U+FFFF, which fits in three bytes. Four-byte sequences are
    // allowed only from U+10000 up.
    QTest::newRow("overlong four-byte") << QByteArray("\xf0\x8f\xbf\xbf") << 0;
    QTest::newRow("surrogate") << QByteArray("ok\xed\xa0\x80") << 2;
    // F4 90 80 80 would be U+110000, one past the highest code point tested above.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 0;
    QTest::newRow("lead F5") << QByteArray("\xf5\x80\x80\x80") << 0;
    QTest::newRow("FF") << QByteArray("abc\xff") << 3;
    QTest::newRow("cut off at the end") << QByteArray("abc\xe6\x9b") << 3;
    // The letter stands where the third byte should be at offset 2, but the reported offset is 0,
    // where the character began.
    QTest::newRow("missing continuation inside") << QByteArray("\xe6\x9b" "a") << 0;
    // The length is passed explicitly, because the constructor would otherwise stop at the NUL and
    // test only "a".
    QTest::newRow("NUL is valid") << QByteArray("a\0b", 3) << -1;
}

void TestUpdateCheck::firstInvalidUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QCOMPARE(app::firstInvalidUtf8(bytes), qsizetype(offset));
    // Valid input must survive decoding and encoding unchanged, except that a leading byte order
    // mark is dropped: its three bytes are skipped in the expected value. Invalid input must throw
    // rather than yield replacement characters.
    if (offset < 0)
        QCOMPARE(app::decodeUtf8Strict(bytes).toUtf8(), bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes);
    else
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::decodeUtf8Strict(bytes));
}

void TestUpdateCheck::findFeedVersion_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");

    QTest::newRow("plain") << "<sparkle:version>5.0.6</sparkle:version>" << true << "5.0.6";
    QTest::newRow("empty element") << "<sparkle:version></sparkle:version>" << true << "";
    QTest::newRow("shortest match") << "<sparkle:version>1</sparkle:version><sparkle:version>2</sparkle:version>"
                                    << true << "1";
    // A match begins at the earliest start tag that can reach an end tag, so a second start tag
    // becomes part of the version.
    QTest::newRow("start tag inside the content")
        << "<sparkle:version>a<sparkle:version>b</sparkle:version>" << true << "a<sparkle:version>b";
    QTest::newRow("not trimmed") << "<sparkle:version>\t5.0.6 </sparkle:version>" << true << "\t5.0.6 ";
    QTest::newRow("line feed") << "<sparkle:version>5\n</sparkle:version>" << false << "";
    QTest::newRow("paragraph separator") << QString::fromUtf8("<sparkle:version>5\u2029</sparkle:version>") << false << "";
    // Only LF, CR, U+2028 and U+2029 are shown to break a version here and in the rows above; a
    // no-break space and U+0085 are kept as ordinary characters.
    QTest::newRow("other Unicode spaces are fine") << QString::fromUtf8("<sparkle:version>5\u00a06\u0085</sparkle:version>")
                                                   << true << QString::fromUtf8("5\u00a06\u0085");
    // The first start tag meets a line feed before any end tag and is given up. The search resumes
    // behind it and finds 5.1.
    QTest::newRow("split, then a later start tag on the next line")
        << "<sparkle:version>x\n<sparkle:version>5.1</sparkle:version>" << true << "5.1";
    // Both start tags run into the same line feed before an end tag, so neither can match.
    QTest::newRow("two start tags before the line end")
        << "<sparkle:version><sparkle:version>x\ny</sparkle:version>" << false << "";
    QTest::newRow("no end tag") << "<sparkle:version>5.0.6" << false << "";
    QTest::newRow("end tag before start tag") << "</sparkle:version><sparkle:version>" << false << "";
    QTest::newRow("namespace-less tag") << "<version>5.0.6</version>" << false << "";
    QTest::newRow("attributes on the tag") << "<sparkle:version id=\"1\">5.0.6</sparkle:version>" << false << "";
}

void TestUpdateCheck::findFeedVersion()
{
    QFETCH(QString, body);
    QFETCH(bool, found);
    QFETCH(QString, version);
    const std::optional<QString> got = app::findFeedVersion(body);
    // An empty optional means no element, while an optional holding an empty string means an empty
    // element. On a mismatch QCOMPARE leaves the test, so the value below is read only when there
    // is one.
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, version);
}

void TestUpdateCheck::versionWithoutBuild_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "5.0.5" << "5.0.5";
    QTest::newRow("build number") << "5.0.5+42" << "5.0.5";
    QTest::newRow("cut at the first plus") << "5.0.5+42+1" << "5.0.5";
    // Only the part from the plus is removed; the pre-release part before it belongs to the
    // version.
    QTest::newRow("pre-release kept") << "5.1.0-beta.2+sha.1f3" << "5.1.0-beta.2";
    QTest::newRow("only a build number") << "+42" << "";
    QTest::newRow("empty") << "" << "";
}

void TestUpdateCheck::versionWithoutBuild()
{
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(app::versionWithoutBuild(version), expected);
}

void TestUpdateCheck::feedAddressAndService()
{
    const QUrl feed(app::updateFeedUrl());
    QCOMPARE(feed.scheme(), QStringLiteral("https"));
    QCOMPARE(feed.host(), QStringLiteral(OMBRIX_UPDATE_HOST));
    QCOMPARE(feed.path(), QStringLiteral("/updater/appcast.xml"));
    // A port of -1 is how QUrl says that the address names none.
    QVERIFY(!feed.hasQuery() && feed.port() == -1);

    QVERIFY(!app::appVersion().contains(u'+'));
    // The program's version must be the front part of the product version: 5.0.5 passes for
    // 5.0.5+42, and 5.0.6 does not.
    QVERIFY(QString::fromLatin1(OMBRIX_PRODUCT_VERSION).startsWith(app::appVersion()));

    app::configureUpdateService();
    // The cast gives null if another kind of service is installed, and the check after it stops
    // the test before the pointer is used.
    auto *updater = dynamic_cast<platform::AppcastUpdater *>(app::updateService());
    QVERIFY(updater);
    QCOMPARE(updater->feedUrl(), feed);
    QCOMPARE(app::updateService(), updater); // one service for the process
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
