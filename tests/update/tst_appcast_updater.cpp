// Our own update service: reading the appcast, and the dialog it shows.
#include "appcast.h"
#include "appcast_updater.h"
#include "feed_server.h"
#include "stdout_capture.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

// Gives null for a null window or one that is not a QQuickWindow. The content item is searched
// separately because an item's object parents may lead there rather than to the window.
QQuickItem *findItem(QWindow *window, const char *name)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick)
        return nullptr;
    const QString objectName = QString::fromLatin1(name);
    if (auto *item = quick->findChild<QQuickItem *>(objectName))
        return item;
    return quick->contentItem()->findChild<QQuickItem *>(objectName);
}

void click(QWindow *window, QQuickItem *item)
{
    // Scene coordinates are the window's own, so a 100x40 item at (20, 300) is clicked at (70,
    // 320). The item must not be null.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// A one-item feed with links of the test's choosing, where `appcast()` always writes https ones.
// The arguments go into the XML unescaped, so they must not contain characters such as & or <.
QByteArray feedWithLinks(const QByteArray &version, const QByteArray &notes, const QByteArray &download)
{
    return "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
           "<title>Ombrix Toolbox " + version + "</title>"
           "<sparkle:version>" + version + "</sparkle:version>"
           "<sparkle:releaseNotesLink>" + notes + "</sparkle:releaseNotesLink>"
           "<enclosure url=\"" + download + "\" length=\"1\"/></item></channel></rss>";
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. The first group calls the parsing functions directly; the second drives the
// updater, mostly against a local FeedServer.
class TestAppcastUpdater : public QObject {
    Q_OBJECT
private slots:
    void readsFirstItem_data();
    void readsFirstItem();
    void malformedFeedThrows();
    void webLink_data();
    void webLink();

    void offersOtherVersion_data();
    void offersOtherVersion();
    void dialogButtons();
    void unsafeLinksAreNotOffered();
    void dialogBelongsToMainWindow();
    void failureIsLogged_data();
    void failureIsLogged();
    void needsFeedAddress();
};

// Column names must match those used by QFETCH and QTEST in `readsFirstItem()`. An empty notes or
// download column expects an empty URL.
void TestAppcastUpdater::readsFirstItem_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("hasItem");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("displayVersion");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("download");

    const QByteArray ns = "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"";
    // The feed holds two items and only 5.1.0 may come back. With no short version string, the
    // display version equals the plain version.
    QTest::newRow("typical item")
        << test::appcast({"5.1.0", "5.0.9"}) << true << "5.1.0" << "5.1.0"
        << "https://updates.example/notes/5.1.0.html" << "https://updates.example/OmbrixToolbox-5.1.0.exe";
    // The two versions stay apart: 5100 is the version proper, while 5.1 is the text for people.
    QTest::newRow("short version string is shown")
        << QByteArray("<rss " + ns + "><channel><item><sparkle:version>5100</sparkle:version>"
                      "<sparkle:shortVersionString>5.1</sparkle:shortVersionString></item></channel></rss>")
        << true << "5100" << "5.1" << "" << "";
    // With no version elements in the item, both values come from the enclosure's attributes.
    QTest::newRow("versions on the enclosure")
        << QByteArray("<rss " + ns + "><channel><item><enclosure url=\"https://u.example/a.exe\" "
                      "sparkle:version=\"5.2\" sparkle:shortVersionString=\"5.2 (May)\"/></item></channel></rss>")
        << true << "5.2" << "5.2 (May)" << "" << "https://u.example/a.exe";
    // Both places name a version, 6 in the element and 5 in the attribute; the element comes first
    // here, and 6 is expected.
    QTest::newRow("element wins over the enclosure attribute")
        << QByteArray("<rss " + ns + "><channel><item><sparkle:version>6</sparkle:version>"
                      "<enclosure url=\"https://u.example/a.exe\" sparkle:version=\"5\"/></item></channel></rss>")
        << true << "6" << "6" << "" << "https://u.example/a.exe";
    QTest::newRow("link stands in for a missing enclosure")
        << QByteArray("<rss " + ns + "><channel><item><sparkle:version>6</sparkle:version>"
                      "<link>https://u.example/download</link></item></channel></rss>")
        << true << "6" << "6" << "" << "https://u.example/download";
    // Against /updater/appcast.xml, notes/6.html replaces the last path segment and gives
    // /updater/notes/6.html, while /files/6.exe starts at the host's root.
    QTest::newRow("relative links resolved against the feed")
        << QByteArray("<rss " + ns + "><channel><item><sparkle:version>6</sparkle:version>"
                      "<sparkle:releaseNotesLink>notes/6.html</sparkle:releaseNotesLink>"
                      "<enclosure url=\"/files/6.exe\"/></item></channel></rss>")
        << true << "6" << "6" << "https://feed.example/updater/notes/6.html" << "https://feed.example/files/6.exe";
    // A strict namespace lookup would not find this element, since nothing binds the prefix; the
    // version must be read all the same.
    QTest::newRow("undeclared sparkle prefix")
        << QByteArray("<rss><channel><item><sparkle:version>7</sparkle:version></item></channel></rss>") << true
        << "7" << "7" << "" << "";
    // Markup inside the description must not disturb the reading of the elements after it.
    QTest::newRow("description with markup is skipped")
        << QByteArray("<rss " + ns + "><channel><item><description><![CDATA[<p>x</p>]]></description>"
                      "<sparkle:version>8</sparkle:version></item></channel></rss>")
        << true << "8" << "8" << "" << "";
    // A well-formed feed without items is no error: the result is an empty optional, not an
    // exception.
    QTest::newRow("no item") << QByteArray("<rss><channel><title>x</title></channel></rss>") << false << "" << ""
                             << "" << "";
    // The mismatched tag comes after the first item has closed, so that item is still expected.
    // Damage inside the first item is the case of `malformedFeedThrows()`.
    QTest::newRow("broken after the first item")
        << QByteArray("<rss><channel><item><sparkle:version>9</sparkle:version></item><item><oops></channel>")
        << true << "9" << "9" << "" << "";
}

void TestAppcastUpdater::readsFirstItem()
{
    QFETCH(QByteArray, feed);
    QFETCH(bool, hasItem);
    // The second argument is the feed's own address, the base for relative links in the rows.
    const auto item = platform::readFirstAppcastItem(feed, QUrl(QStringLiteral("https://feed.example/updater/appcast.xml")));
    QCOMPARE(item.has_value(), hasItem);
    if (!hasItem)
        return;
    QTEST(item->version, "version");
    QTEST(item->displayVersion, "displayVersion");
    QTEST(item->releaseNotesUrl.toString(), "notes");
    QTEST(item->downloadUrl.toString(), "download");
}

void TestAppcastUpdater::malformedFeedThrows()
{
    // The item closes while its version element is still open, so the error falls inside the item
    // being read and has to surface as an exception. No link is reached, so an empty base URL will
    // do.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             platform::readFirstAppcastItem("<rss><channel><item><sparkle:version>1</item>", QUrl()));
}

// An empty expected text means the link is refused. Only http and https addresses with a host are
// accepted, after relative ones have been resolved against the feed.
void TestAppcastUpdater::webLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << "https://u.example/a.exe" << "https://u.example/a.exe";
    QTest::newRow("http") << "http://u.example/a" << "http://u.example/a";
    // Feed text may carry line breaks and indentation around an address; these are trimmed before
    // it is parsed.
    QTest::newRow("surrounding spaces") << "  https://u.example/a \n" << "https://u.example/a";
    QTest::newRow("relative") << "b/c.html" << "https://feed.example/updater/b/c.html";
    QTest::newRow("file scheme") << "file:///C:/Windows/System32/calc.exe" << "";
    QTest::newRow("UNC-like path") << "\\\\server\\share\\setup.exe" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("custom handler") << "ms-settings:windowsupdate" << "";
    // The scheme is acceptable but the host between the slashes is empty, so the scheme alone does
    // not decide.
    QTest::newRow("no host") << "https:///a" << "";
    // By URL rules an empty reference resolves to the base itself, which would make the feed's
    // address the link; the expected result is no link.
    QTest::newRow("empty") << "" << "";
}

void TestAppcastUpdater::webLink()
{
    QFETCH(QString, text);
    QTEST(platform::webLink(text, QUrl(QStringLiteral("https://feed.example/updater/appcast.xml"))).toString(),
          "expected");
}

// The message column is compared only in rows that expect a dialog, so the others leave it empty.
void TestAppcastUpdater::offersOtherVersion_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("inBackground");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("message");

    QTest::newRow("newer") << "5.0.5" << test::appcast({"5.0.6"}) << false << true
                           << "Ombrix Toolbox 5.0.6 can be downloaded now. You have version 5.0.5.";
    // An older version is offered too: what counts is that the feed's version differs from the
    // local one, not which is higher.
    QTest::newRow("older") << "5.0.5" << test::appcast({"5.0.4"}) << false << true
                           << "Ombrix Toolbox 5.0.4 can be downloaded now. You have version 5.0.5.";
    // Without a local version there is nothing to compare or to name, so the offer is made and the
    // message loses its second sentence.
    QTest::newRow("no local version") << "" << test::appcast({"5.0.6"}) << false << true
                                      << "Ombrix Toolbox 5.0.6 can be downloaded now.";
    QTest::newRow("same version") << "5.0.5" << test::appcast({"5.0.5"}) << false << false << "";
    // The second item, 5.0.6, would be an offer, but the first equals the local version and
    // settles the matter.
    QTest::newRow("first item counts") << "5.0.5" << test::appcast({"5.0.5", "5.0.6"}) << false << false << "";
    // The same versions as in the first row, yet a background check shows no dialog.
    QTest::newRow("in the background") << "5.0.5" << test::appcast({"5.0.6"}) << true << false << "";
    QTest::newRow("no version in the item")
        << "5.0.5" << QByteArray("<rss><channel><item><title>x</title></item></channel></rss>") << false << false
        << "";
}

void TestAppcastUpdater::offersOtherVersion()
{
    QFETCH(QString, local);
    QFETCH(QByteArray, feed);
    QFETCH(bool, inBackground);
    QFETCH(bool, dialog);
    QFETCH(QString, message);

    test::FeedServer server;
    server.body = feed;
    platform::AppcastUpdater updater(local);
    QList<QUrl> opened;
    // Replaces the real opener, so no browser starts and the test can see which links were asked
    // for.
    updater.setLinkOpener([&](const QUrl &u) { opened << u; return true; });
    updater.setFeedUrl(server.url().toString());
    // The spy is in place before the check starts, so the signal cannot be missed.
    QSignalSpy finished(&updater, &platform::AppcastUpdater::checkFinished);
    updater.checkForUpdates(inBackground);
    QVERIFY(finished.wait(5000));

    // Shows that the feed was really fetched, which matters in the rows where no dialog appears.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(updater.dialog() != nullptr, dialog);
    // Showing the offer must not open a link by itself; that is left to the buttons.
    QVERIFY(opened.isEmpty());
    if (!dialog)
        return;
    QWindow *window = updater.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->title(), QStringLiteral("Ombrix Toolbox Update"));
    QCOMPARE(findItem(window, "headline")->property("text").toString(),
             QStringLiteral("A new version of Ombrix Toolbox is available"));
    QCOMPARE(findItem(window, "message")->property("text").toString(), message);
}

// Three checks run on one updater, each ending in another way of closing the dialog. Every round
// waits for a new checkFinished and fetches the dialog again, since the earlier one is gone.
void TestAppcastUpdater::dialogButtons()
{
    test::FeedServer server;
    server.body = feedWithLinks("5.1.0", "https://u.example/notes.html", "https://u.example/setup-5.1.0.exe");
    platform::AppcastUpdater updater(QStringLiteral("5.0.5"));
    QList<QUrl> opened;
    updater.setLinkOpener([&](const QUrl &u) { opened << u; return true; });
    updater.setFeedUrl(server.url().toString());
    QSignalSpy finished(&updater, &platform::AppcastUpdater::checkFinished);

    // Release notes keep the dialog open; Download opens the installer's link and closes it.
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(5000));
    // A QPointer turns null when the window is destroyed, which lets the test watch for its
    // deletion without touching a dangling pointer.
    QPointer<QWindow> window = updater.dialog();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    // Setting this variable to a file path saves a picture of the dialog; normal runs skip it.
    if (qEnvironmentVariableIsSet("OMBRIX_SHOT"))
        static_cast<QQuickWindow *>(window.data())->grabWindow().save(qEnvironmentVariable("OMBRIX_SHOT"));
    QQuickItem *notes = findItem(window, "releaseNotesButton");
    QVERIFY(notes && notes->isVisible());
    QCOMPARE(notes->property("text").toString(), QStringLiteral("Release Notes"));
    click(window, notes);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://u.example/notes.html"))});
    QVERIFY(updater.dialog());

    click(window, findItem(window, "downloadButton"));
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.last(), QUrl(QStringLiteral("https://u.example/setup-5.1.0.exe")));
    // The updater must let go of the dialog at once, while the window object itself may be deleted
    // later from the event loop, hence the retrying check on the next line.
    QVERIFY(!updater.dialog());
    QTRY_VERIFY(window.isNull());

    // Asked again: "Later" closes without opening anything.
    opened.clear();
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(5000));
    window = updater.dialog();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    click(window, findItem(window, "laterButton"));
    QVERIFY(opened.isEmpty());
    QTRY_VERIFY(window.isNull());

    // Escape is "Later" as well.
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(5000));
    window = updater.dialog();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    // Key events need an active window to reach the focused item, so exposure alone, enough for
    // the mouse clicks above, is not enough here.
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
    QVERIFY(opened.isEmpty());
    // One request per round: closing the dialog, whichever way, lets the next check fetch the feed
    // again.
    QCOMPARE(server.requests.size(), 3);
}

// Links with a file or smb scheme do not suppress the offer. The dialog still appears, with the
// two link buttons hidden and only "Later" left to close it.
void TestAppcastUpdater::unsafeLinksAreNotOffered()
{
    test::FeedServer server;
    server.body = feedWithLinks("5.1.0", "file:///etc/passwd", "smb://server/share/setup.exe");
    platform::AppcastUpdater updater(QStringLiteral("5.0.5"));
    QList<QUrl> opened;
    updater.setLinkOpener([&](const QUrl &u) { opened << u; return true; });
    updater.setFeedUrl(server.url().toString());
    QSignalSpy finished(&updater, &platform::AppcastUpdater::checkFinished);
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(5000));

    QWindow *window = updater.dialog();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    // The button still exists in the dialog and is merely hidden, so `findItem()` returns it and
    // the pointer can be used.
    QVERIFY(!findItem(window, "releaseNotesButton")->isVisible());
    QVERIFY(!findItem(window, "downloadButton")->isVisible());
    QVERIFY(findItem(window, "laterButton")->isVisible());
    click(window, findItem(window, "laterButton"));
    QVERIFY(opened.isEmpty());
}

void TestAppcastUpdater::dialogBelongsToMainWindow()
{
    // Kept above the main window, and not a window that keeps the program
    // running once the main window is closed.
    QQuickWindow main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    test::FeedServer server;
    server.body = test::appcast({"5.1.0"});
    // The updater is not told about the main window; the test expects it to find the visible one
    // and make it the dialog's transient parent.
    platform::AppcastUpdater updater(QStringLiteral("5.0.5"));
    updater.setLinkOpener([](const QUrl &) { return true; });
    updater.setFeedUrl(server.url().toString());
    QSignalSpy finished(&updater, &platform::AppcastUpdater::checkFinished);
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(5000));
    QVERIFY(updater.dialog());
    QCOMPARE(updater.dialog()->transientParent(), &main);
    if (qEnvironmentVariableIsSet("OMBRIX_SHOT_SCREEN")) {
        QVERIFY(QTest::qWaitForWindowExposed(updater.dialog()));
        // Exposure does not mean the desktop has finished drawing, so the screen picture is taken
        // a little later.
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("OMBRIX_SHOT_SCREEN"));
    }

    // Asked again while it is open: the same dialog, no second fetch.
    QWindow *first = updater.dialog();
    updater.checkForUpdates(false);
    // No event loop runs between the call and this line, so the second checkFinished must be
    // emitted before `checkForUpdates()` returns.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(updater.dialog(), first);
    QCOMPARE(server.requests.size(), 1);
}

// The diagnostic is the start of the expected line. Two rows give it in full with its line break;
// the malformed XML row stops before the parser's own wording.
void TestAppcastUpdater::failureIsLogged_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QByteArray>("diagnostic");

    QTest::newRow("not found") << 404 << QByteArray("<html/>") << false
                               << QByteArray("更新检查失败: The update feed answered with HTTP status 404\n");
    QTest::newRow("malformed XML") << 200 << QByteArray("<rss><channel><item><sparkle:version>") << false
                                   << QByteArray("更新检查失败: Update feed is not valid XML: ");
    // The 300 ms in this text is the limit set in `failureIsLogged()`; change both together.
    QTest::newRow("no answer") << 200 << QByteArray() << true
                               << QByteArray("更新检查失败: The update feed did not answer within 300 ms\n");
}

void TestAppcastUpdater::failureIsLogged()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(QByteArray, diagnostic);

    test::FeedServer server;
    server.status = status;
    server.body = body;
    server.silent = silent;
    platform::AppcastUpdater updater(QStringLiteral("5.0.5"));
    // Keeps the silent row short and well inside the 5000 ms that the test waits.
    updater.setTimeLimit(300ms);
    updater.setFeedUrl(server.url().toString());
    QSignalSpy finished(&updater, &platform::AppcastUpdater::checkFinished);
    QByteArray out;
    {
        // Capturing begins before the check so that its line is caught. `text()` puts standard
        // output back before the comparisons below, whose own reports would otherwise end up in
        // the captured text.
        test::StdoutCapture capture;
        updater.checkForUpdates(false);
        // The result is not used here; the signal count checked after the block tells whether the
        // check finished, and that it did so once.
        finished.wait(5000);
        out = capture.text();
    }
    QCOMPARE(finished.size(), 1);
    // Even a check the user asked for fails without a dialog; the log line is the only trace
    // tested.
    QVERIFY(!updater.dialog());
    QVERIFY2(out.startsWith(diagnostic), out.constData());
    // Exactly one line break means one line per failure, also for the row whose expected prefix
    // contains none.
    QCOMPARE(out.count('\n'), 1);
}

// These errors are thrown straight from the call rather than logged. The first check has no
// address set at all; the others are refused by the setter, one as no URL and one for lacking
// scheme and host.
void TestAppcastUpdater::needsFeedAddress()
{
    platform::AppcastUpdater updater(QStringLiteral("5.0.5"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, updater.checkForUpdates(false));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, updater.setFeedUrl(QStringLiteral("not a url")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, updater.setFeedUrl(QStringLiteral("/relative/appcast.xml")));
}

int main(int argc, char **argv)
{
    // The style has to be chosen before any QML using Qt Quick Controls is loaded, which is why
    // this program has a main of its own.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestAppcastUpdater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appcast_updater.moc"
