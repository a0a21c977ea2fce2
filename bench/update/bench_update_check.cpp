// Goals: reading a 1 MB feed (UTF-8 check, decode, version search) stays well
// under a millisecond per 100 KB; a refused feed host adds only a few
// milliseconds to start-up and an unknown host little more than one name
// lookup; a local feed answered at once adds under 10 ms.
#include "fake/fake_update_service.h"
#include "update_check.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace ombrix;

namespace {

QByteArray bigFeed(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss xmlns:sparkle=\"x\"><channel>\n";
    for (int i = 0; i < items; ++i) {
        xml += "<item><title>Ombrix Toolbox 5.0." + QByteArray::number(i) + " — 更新</title>\n"
               "<description><![CDATA[<p>Fixes and improvements, é ü ß.</p>]]></description>\n"
               "<enclosure url=\"https://u.example/" + QByteArray::number(i) + ".exe\" sparkle:version=\"5\"/>\n"
               "</item>\n";
    }
    // The element sits at the end, so the search walks the whole body.
    xml += "<item><sparkle:version>5.0.6</sparkle:version></item></channel></rss>\n";
    return xml;
}

void BM_ReadFeedBody(benchmark::State &state)
{
    const QByteArray feed = bigFeed(int(state.range(0)));
    for (auto _ : state) {
        const QString body = app::decodeUtf8Strict(feed);
        auto version = app::findFeedVersion(body);
        benchmark::DoNotOptimize(version);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * feed.size());
    state.counters["feed_bytes"] = double(feed.size());
}
BENCHMARK(BM_ReadFeedBody)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Diagnostic lines go to /dev/null while measuring.
struct QuietStdout {
    int saved;
    QuietStdout()
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        FILE *null = std::fopen("/dev/null", "w");
        ::dup2(fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
};

void BM_CheckUpdateRefused(benchmark::State &state)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/updater/appcast.xml").arg(probe.serverPort()));
    probe.close();
    platform::FakeUpdateService service;
    QuietStdout quiet;
    for (auto _ : state)
        app::checkUpdate(app::UpdateCheck{url, [] { return QStringLiteral("5.0.5"); }, &service});
}
BENCHMARK(BM_CheckUpdateRefused)->Unit(benchmark::kMillisecond);

// An unknown host (the reserved .invalid domain): the name lookup fails.
void BM_CheckUpdateHostNotFound(benchmark::State &state)
{
    const QUrl url(QStringLiteral("https://updates.invalid/updater/appcast.xml"));
    platform::FakeUpdateService service;
    QuietStdout quiet;
    for (auto _ : state)
        app::checkUpdate(app::UpdateCheck{url, [] { return QStringLiteral("5.0.5"); }, &service});
}
BENCHMARK(BM_CheckUpdateHostNotFound)->Unit(benchmark::kMillisecond);

void BM_CheckUpdateLocalFeed(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const QByteArray body = bigFeed(20);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, body] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                         + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/updater/appcast.xml").arg(server.serverPort()));
    platform::FakeUpdateService service;
    for (auto _ : state)
        app::checkUpdate(app::UpdateCheck{url, [] { return QStringLiteral("5.0.6"); }, &service});
}
BENCHMARK(BM_CheckUpdateLocalFeed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
