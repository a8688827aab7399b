#include "demo/KeDemoPlayer.h"

#include "core/KeLog.h"

int keRunDemo(const char*, int)
{
    return keNotAvailable("The demo player");
}

int keRunDemoCapture(const char*, const char*, double)
{
    return keNotAvailable("Demo capture");
}
