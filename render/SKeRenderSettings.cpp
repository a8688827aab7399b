/*
 * Hands out one process-wide settings record, built on first use.
 */
#include "render/SKeRenderSettings.h"

SKeAppRenderSettings& keAppRenderSettings()
{
    static SKeAppRenderSettings settings;
    return settings;
}
