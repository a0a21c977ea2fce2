#pragma once
#include <QString>

namespace ombrix::app {

// Per-user lock file: the user's runtime folder (0700), never a shared one
// where another account could plant the file.
QString instanceLockPath();

// Takes an exclusive, non-blocking lock on the whole file and keeps the handle
// open for the rest of the process. False, with the diagnostic line written,
// when another copy holds it or the file cannot be opened.
bool ensureSingleInstance(const QString &lockPath = instanceLockPath());

} // namespace ombrix::app
