/*
 * Bytes from an accepted socket gather in a buffer kept for that socket until the blank line that
 * ends a request head arrives; the head is then recorded and a reply is built from the public
 * fields. Those fields are read at reply time, so a test sets them before it starts a fetch. All
 * of this runs from signals on the event loop, so the test has to spin that loop for an answer to
 * come. The free functions need no server object: one yields a port for refused connections, the
 * other builds text fit for the reply body.
 */
#pragma once
// A one-file HTTP/1.1 server on 127.0.0.1 for update tests: it answers every
// request with the configured status and body, or, when silent, accepts the
// connection and never answers.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace ombrix::test {

class FeedServer : public QObject {
public:
    int status = 200;
    QByteArray contentType = "application/xml; charset=utf-8";
    QByteArray body;
    bool silent = false;
    // Stored without the closing blank line. Silent requests are recorded too, so the size counts
    // fetches whether or not they were answered.
    QList<QByteArray> requests; // request heads as received

    FeedServer()
    {
        // Port 0 lets the system pick a free port, so parallel tests do not collide; `url()` reads
        // the chosen one back.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("feed server cannot listen: %s", qPrintable(m_server.errorString()));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QUrl url(const QString &path = QStringLiteral("/updater/appcast.xml")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_buffers[socket];
        pending += socket->readAll();
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        // A head may arrive in pieces; what came so far stays buffered for the next readyRead.
        if (headEnd < 0)
            return;
        requests << pending.left(headEnd);
        pending.clear();
        if (silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " " + reason() + "\r\n";
        reply += "Content-Type: " + contentType + "\r\n";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += body;
        socket->write(reply);
        // Closes only after the queued reply bytes have been written.
        socket->disconnectFromHost();
    }

    QByteArray reason() const
    {
        switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A port on 127.0.0.1 where nothing listens (taken and released again).
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The appcast feed the tests serve, one item per version given, in order.
inline QByteArray appcast(const QList<QByteArray> &versions)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                     "  <channel>\n    <title>Ombrix Toolbox</title>\n";
    for (const QByteArray &v : versions) {
        xml += "    <item>\n      <title>Version " + v + "</title>\n"
               "      <sparkle:version>" + v + "</sparkle:version>\n"
               "      <sparkle:releaseNotesLink>https://updates.example/notes/" + v + ".html</sparkle:releaseNotesLink>\n"
               "      <enclosure url=\"https://updates.example/OmbrixToolbox-" + v + ".exe\" length=\"1\" type=\"application/octet-stream\"/>\n"
               "    </item>\n";
    }
    xml += "  </channel>\n</rss>\n";
    return xml;
}

} // namespace ombrix::test
