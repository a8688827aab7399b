/*
 * Fills the hooks left empty with the engine's own camera-effect commands, working on a copy so
 * that the hook set itself stays unchanged.
 */
#include "demo/KeDemo.h"
#include "scene/KeEffects.h"

SKeDemoCameraEffects keDemoCameraEffectsInUse()
{
    SKeDemoCameraEffects effects = keDemoCameraEffects();
    if (!effects.load)
        effects.load = [](const std::string& path, int id)
        {
            // Success is judged by whether the effect exists afterwards.
            keMakeCameraEffectFromFile(id, path.c_str(), "");
            return keCameraEffectExist(id);
        };
    if (!effects.show)
        effects.show = keShowCameraEffect;
    if (!effects.hide)
        effects.hide = keHideCameraEffect;
    if (!effects.remove)
        effects.remove = [](int id)
        {
            if (keCameraEffectExist(id))
                keDeleteCameraEffect(id);
        };
    return effects;
}
