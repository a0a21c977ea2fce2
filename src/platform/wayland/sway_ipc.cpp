/*
 * Talks to sway over its socket with blocking calls, one new connection for each request. ask()
 * frames the request and unpacks the answer; the other functions pick the focused output or the
 * full-screen views out of its JSON, or send commands. Failures come back as empty results.
 */
#include "wayland/sway_ipc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>

namespace ombrix::platform::sway {

namespace {

constexpr char kMagic[] = "i3-ipc";
// Magic, payload length and message type, 14 bytes in all; the length sits at offset 6.
constexpr int kHeader = 6 + 4 + 4;
constexpr int kWaitMs = 500;

// Walks the tree depth first, tiled children before floating ones, and appends matching ids to
// `out`. A missing pid reads as -1, so it differs from ownPid.
void collect(const QJsonObject &node, qint64 ownPid, QList<qint64> &out)
{
    // A split container made full screen has no process of its own.
    if (node.value("fullscreen_mode").toInt() != 0 && qint64(node.value("pid").toDouble(-1)) != ownPid)
        out << qint64(node.value("id").toDouble());
    for (const char *key : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(key).toArray())
            collect(child.toObject(), ownPid, out);
}

} // namespace

QByteArray ask(quint32 type, const QByteArray &payload)
{
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return {};
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(kWaitMs))
        return {};
    QByteArray msg(kMagic, 6);
    char word[4];
    qToLittleEndian<quint32>(quint32(payload.size()), word);
    msg.append(word, 4);
    qToLittleEndian<quint32>(type, word);
    msg.append(word, 4);
    msg.append(payload);
    s.write(msg);
    if (!s.waitForBytesWritten(kWaitMs))
        return {};
    QByteArray in;
    // An answer may come in pieces; the wait applies to each piece, not to the whole.
    while (in.size() < kHeader && s.waitForReadyRead(kWaitMs))
        in += s.readAll();
    if (in.size() < kHeader || !in.startsWith(kMagic))
        return {};
    const quint32 length = qFromLittleEndian<quint32>(in.constData() + 6);
    while (quint32(in.size() - kHeader) < length && s.waitForReadyRead(kWaitMs))
        in += s.readAll();
    if (quint32(in.size() - kHeader) < length)
        return {};
    return in.mid(kHeader, int(length));
}

QString focusedOutputIn(const QByteArray &outputs)
{
    // Text that is not a JSON array gives an empty array, so the loop is skipped.
    for (const QJsonValue &o : QJsonDocument::fromJson(outputs).array())
        if (o.toObject().value("focused").toBool())
            return o.toObject().value("name").toString();
    return {};
}

QString focusedOutput()
{
    return focusedOutputIn(ask(kGetOutputs));
}

QList<qint64> fullScreenViewsIn(const QByteArray &tree, qint64 ownPid)
{
    QList<qint64> out;
    collect(QJsonDocument::fromJson(tree).object(), ownPid, out);
    return out;
}

QList<qint64> fullScreenViews()
{
    const QByteArray tree = ask(kGetTree, {});
    return tree.isEmpty() ? QList<qint64>() : fullScreenViewsIn(tree, QCoreApplication::applicationPid());
}

void restoreFullScreen(const QList<qint64> &views)
{
    // Each view gets its own request, and the answers are ignored, so one failure does not stop
    // the rest.
    for (qint64 id : views)
        ask(kRunCommand, QStringLiteral("[con_id=%1] fullscreen enable").arg(id).toUtf8());
}

} // namespace ombrix::platform::sway
