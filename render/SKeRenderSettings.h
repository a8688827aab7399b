// The per-frame settings records a renderer context holds, and the
// application's current values that are copied into them before each frame.
#pragma once

#include <array>
#include <irrlicht/SColor.h>
#include <vector>

class CKeEffect;

// What every context carries for one frame.
struct SKeFrameInfo
{
    irr::video::SColor clearColor{0};
    irr::u32 debugDisplay = 0;
    // Drawn over the scene in this order (camera-effect ID order). Whoever
    // publishes the list keeps the effects alive and publishes it again
    // before one goes.
    std::vector<CKeEffect*> cameraEffects;
};

struct SKeRenderSettings
{
    bool dofEnabled = false;
    float dofFocalDistance = 0;
    float dofFStop = 0;
    float dofAdvanced = 0;
    float dofRangeMin = 0;
    float dofRangeMax = 0;
    float dofRangeFocused = 0;
    float dofRadiusScale = 0;
    bool glowEnabled = false;
    float glowIntensity = 0;
    float glowSize = 0;
    float glowSurfaceIntensity = 1;
    bool streaksEnabled = false;
    bool bloomOverride = false;
    float bloomThreshold = 0;
    float bloomIntensity = 0;
    bool shadowEpsilonOverride = false;
    float shadowEpsilon = 0;
    bool gammaEnabled = false;
    int antialiasStage = 0;
    bool velocityDeferred = false;
    bool velocityForward = false;
    bool noPostEffects = false;
};

struct SKeStreakSettings
{
    float threshold = 0;
    float intensity = 1.8f; // tenths
    float angle = 0;        // degrees
    std::array<float, 3> colorize{0, 0.5f, 1};
    float colorizeW = 1;
    float attenuation = 0.5f;
};

struct SKeAntialiasSettings
{
    int smaaMode = 0;
    int jitterPattern = 0;
    int temporalMode = 0;
    int historyBlend = 0;
    bool velocityLimitEnabled = false;
    float velocityLimit = 0;
    float historyBlendWeight = 0; // the blending key's weight
};

// The scene camera's stereo pair.
struct SKeStereoSettings
{
    bool enabled = false;
    float separation = 0;
    bool useConvergencePoint = false;
    float convergencePoint = 0;
};

// What the application wants the next frames drawn with: the scene's
// animation and the script commands write here, renderFrame copies it into
// the renderer context. The engine's rendering record holds it.
struct SKeAppRenderSettings
{
    irr::video::SColor background{0xff000000};
    SKeRenderSettings render;
    SKeStreakSettings streaks;
    SKeAntialiasSettings antialias;
    SKeStereoSettings stereo;
    int colorSpaceViewer = 0; // the output stage's colour-space mode
    std::vector<CKeEffect*> cameraEffects;
};
