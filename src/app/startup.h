#pragma once

namespace ombrix::app {
int runMain(int argc, char **argv);
}
