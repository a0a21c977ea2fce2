// Which windows sway's tree names as full screen: those the overlay takes the
// state from and gives it back to after a capture; which output its answer
// names focused; one request and answer over a stand-in socket, and nothing
// (soon) from one that stays silent or stops short.
#include "platform/wayland/sway_ipc.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sway = ombrix::platform::sway;
using sway::fullScreenViewsIn;

class TestSwayIpc : public QObject {
    Q_OBJECT
private slots:
    void fullScreenViews_data();
    void fullScreenViews();
    void focusedOutput_data();
    void focusedOutput();
    void ask_data();
    void ask();
};

void TestSwayIpc::fullScreenViews_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QList<qint64>>("views");
    // root > output > workspace > views, as GET_TREE gives it (trimmed)
    const QByteArray head = R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","nodes":[{"id":4,"type":"workspace",)";
    // Each JSON row continues inside the workspace object that head leaves open, and so must close
    // workspace, output and root itself. Here 7 is reported and 8, with mode 0, is not.
    QTest::newRow("another program full screen")
        << head + R"("fullscreen_mode":0,"nodes":[{"id":7,"pid":500,"fullscreen_mode":1,"nodes":[]},{"id":8,"pid":42,"fullscreen_mode":0,"nodes":[]}],"floating_nodes":[]}]}]})"
        << QList<qint64>{7};
    // The process id 42 is the one the test passes as its own, so this view is left out although
    // it is full screen.
    QTest::newRow("ours only (the overlay)")
        << head + R"("nodes":[{"id":8,"pid":42,"fullscreen_mode":1,"nodes":[]}],"floating_nodes":[]}]}]})"
        << QList<qint64>{};
    // Mode 2 counts just as mode 1 does, and floating_nodes is searched as well as nodes.
    QTest::newRow("floating, global full screen")
        << head + R"("nodes":[],"floating_nodes":[{"id":9,"pid":501,"fullscreen_mode":2,"nodes":[]}]}]}]})"
        << QList<qint64>{9};
    // The container has no pid, which must not make it count as ours; its id is reported, not that
    // of the child, whose mode is 0.
    QTest::newRow("a split container")
        << head + R"("nodes":[{"id":10,"type":"con","fullscreen_mode":1,"nodes":[{"id":11,"pid":502,"fullscreen_mode":0,"nodes":[]}]}]}]}]})"
        << QList<qint64>{10};
    QTest::newRow("not JSON") << QByteArray("sway") << QList<qint64>{};
}

void TestSwayIpc::fullScreenViews()
{
    QFETCH(QByteArray, tree);
    QFETCH(QList<qint64>, views);
    QCOMPARE(fullScreenViewsIn(tree, 42), views);
}

void TestSwayIpc::focusedOutput_data()
{
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<QString>("name");
    // The flag decides, not the position in the list.
    QTest::newRow("second focused")
        << QByteArray(R"([{"name":"DP-1","focused":false},{"name":"HDMI-A-1","focused":true}])") << "HDMI-A-1";
    // Without a focused output the name stays empty; the first output is no fallback.
    QTest::newRow("none focused") << QByteArray(R"([{"name":"DP-1","focused":false}])") << "";
    QTest::newRow("not JSON") << QByteArray("i3-ipc") << "";
}

void TestSwayIpc::focusedOutput()
{
    QFETCH(QByteArray, outputs);
    QFETCH(QString, name);
    QCOMPARE(sway::focusedOutputIn(outputs), name);
}

namespace {

// Builds a 14-byte header (six of magic, then length and type, both little-endian) and the
// payload. The length is a separate argument so that a row can announce more than it sends.
QByteArray message(quint32 length, quint32 type, const QByteArray &payload)
{
    QByteArray m("i3-ipc");
    char word[4];
    qToLittleEndian<quint32>(length, word);
    m.append(word, 4);
    qToLittleEndian<quint32>(type, word);
    m.append(word, 4);
    return m + payload;
}

} // namespace

void TestSwayIpc::ask_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray outputs = R"([{"name":"DP-1","focused":true}])";
    QTest::newRow("answered") << message(quint32(outputs.size()), 3, outputs) << outputs;
    // An empty reply makes the peer below keep the connection open without writing.
    QTest::newRow("silent") << QByteArray() << QByteArray();
    // Announces 100 bytes but delivers 32 before the socket closes; the part received must not be
    // returned.
    QTest::newRow("stops short") << message(100, 3, outputs) << QByteArray();
}

void TestSwayIpc::ask()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, answer);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("ipc"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the path copied without its terminator still ends in a null byte.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    QVERIFY(::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0);
    // Listening starts before the thread does, so ask() can connect even if accept() has not been
    // reached.
    QVERIFY(::listen(server, 1) == 0);
    // One connection: the request read, then the reply (if any) and the
    // socket closed, or (silent) held open until the asker gives up.
    QByteArray request;
    // ask() blocks its caller, so the other end needs a thread of its own.
    std::thread peer([&] {
        const int fd = ::accept(server, nullptr, nullptr);
        char buffer[256];
        ssize_t n;
        // Stops at 20 bytes, header plus "reload", since the asker keeps the socket open for its
        // answer and a further read would block. The loop allows for a request arriving in pieces.
        while (request.size() < 14 + 6 && (n = ::read(fd, buffer, sizeof(buffer))) > 0)
            request.append(buffer, n);
        if (!reply.isEmpty())
            (void)::write(fd, reply.constData(), std::size_t(reply.size()));
        else
            while (::read(fd, buffer, sizeof(buffer)) > 0) {
            }
        ::close(fd);
    });
    qputenv("SWAYSOCK", path);
    const QByteArray got = sway::ask(sway::kRunCommand, "reload");
    qunsetenv("SWAYSOCK");
    // Joined before the comparisons: request is written by the thread, and a failing QCOMPARE
    // returns at once, which would destroy a thread still joinable and end the program.
    peer.join();
    ::close(server);
    QCOMPARE(got, answer);
    // Holds for all three rows: the request goes out whole even when no usable answer comes back.
    QCOMPARE(request, message(6, 0, "reload"));
}

QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_sway_ipc.moc"
