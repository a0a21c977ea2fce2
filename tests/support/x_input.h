#pragma once
// Real input through the X server (xdotool), as a person gives it: what the
// program does with a key and the click right after it, with no synthesised
// event in between.
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

namespace ombrix::test {

inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// QSKIP only works inside the test function: call as `if (!haveXInput()) QSKIP(...)`.
inline bool haveXInput()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

inline QPoint screenCentre(QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// No --sync: it waits for a movement that never comes when the pointer is
// already there. The server handles the warp before any later request.
inline bool pointerTo(QPoint at)
{
    const bool moved = xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100); // the program sees the pointer arrive
    return moved;
}

inline bool clickOnScreen(QQuickItem *item)
{
    return pointerTo(screenCentre(item)) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// One key, and one click where the pointer already rests, with no pause
// between them (as a hand on the mouse clicks right after the key).
inline bool keyThenClick(const QString &keyName)
{
    return xdotool({QStringLiteral("key"), keyName, QStringLiteral("click"), QStringLiteral("1")});
}

inline bool key(const QString &keyName) { return xdotool({QStringLiteral("key"), keyName}); }

} // namespace ombrix::test
