/*
 * Forwards to keDemoPlay and keDemoCapture; playing is framed by a start and an end message,
 * printed whatever the result.
 */
#include "demo/KeDemoPlayer.h"

#include "core/KeLog.h"
#include "demo/KeDemoTimeline.h"

int keRunDemo(const char* demoPath, int startPart)
{
    kePrint("Kest Engine demo player started\n");
    const int result = keDemoPlay(demoPath, startPart);
    kePrint("Kest Engine demo player ended\n");
    return result;
}

int keRunDemoCapture(const char* demoPath, const char* baseName, double fps)
{
    // Everything except the rate keeps its default from SKeDemoCaptureOptions.
    SKeDemoCaptureOptions options;
    options.fps = fps;
    return keRunDemoCapture(demoPath, baseName, options);
}

int keRunDemoCapture(const char* demoPath, const char* baseName,
                     const SKeDemoCaptureOptions& options)
{
    return keDemoCapture(demoPath, baseName, options);
}
