#include "startup.h"

int main(int argc, char **argv)
{
    return ombrix::app::runMain(argc, argv);
}
