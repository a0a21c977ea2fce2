#pragma once
// sway's IPC (the socket named by SWAYSOCK), for what xdg-shell cannot
// say: sway keeps one full-screen window per workspace and takes the state
// from the one there when another goes full screen, as the capture's
// overlay does. The overlay notes them first and gives the state back.
#include <QByteArray>
#include <QList>

namespace ombrix::platform::sway {

// The views of other programs that are full screen now; empty off sway.
QList<qint64> fullScreenViews();
// Makes those views full screen again (those that still exist).
void restoreFullScreen(const QList<qint64> &views);

// The views in `tree` (GET_TREE's answer) that are full screen, leaving out
// those of process `ownPid`.
QList<qint64> fullScreenViewsIn(const QByteArray &tree, qint64 ownPid);

} // namespace ombrix::platform::sway
