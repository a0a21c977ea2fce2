#pragma once
// sway's IPC (the socket named by SWAYSOCK): the output the capture copies
// (the focused one), and what xdg-shell cannot say: sway keeps one
// full-screen window per workspace and takes the state from the one there
// when another goes full screen, as the capture's overlay does. The overlay
// notes them first and gives the state back.
#include <QByteArray>
#include <QList>
#include <QString>

namespace ombrix::platform::sway {

// Message types.
constexpr quint32 kRunCommand = 0;
constexpr quint32 kGetOutputs = 3;
constexpr quint32 kGetTree = 4;

// One request and its answer's payload; empty off sway, or when sway does not
// answer within a short wait (so a stuck socket cannot hold up a capture).
QByteArray ask(quint32 type, const QByteArray &payload = {});

// The name of the output sway calls focused; empty off sway.
QString focusedOutput();
// The focused output's name in `outputs` (GET_OUTPUTS' answer), or empty.
QString focusedOutputIn(const QByteArray &outputs);

// The views of other programs that are full screen now; empty off sway.
QList<qint64> fullScreenViews();
// Makes those views full screen again (those that still exist).
void restoreFullScreen(const QList<qint64> &views);

// The views in `tree` (GET_TREE's answer) that are full screen, leaving out
// those of process `ownPid`.
QList<qint64> fullScreenViewsIn(const QByteArray &tree, qint64 ownPid);

} // namespace ombrix::platform::sway
