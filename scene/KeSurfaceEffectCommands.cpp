/*
 * Binds effects and channel values to the surfaces of scene objects and FX emitters, which are
 * found by ID in the scene context's tables. The commands turn an ID into the node's extension and
 * check the surface before they change it. Loads gather macros and a base material through
 * surfaceVariant and hand them to keLoadEffectVariant, while parameter calls go through
 * setChannel, which writes the value and gives the surface back to its material.
 * keUpdateObjectFromSurfaces works from the values the surfaces hold at that moment, so it belongs
 * after the parameter calls.
 */
#include "scene/KeSurfaceEffectCommands.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "effects/KeSurfaceChannels.h"
#include "particles/CKeParticleSystemSceneNode.h"
#include "render/IKeRenderer.h"
#include "render/IKeSceneManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"
#include "render/files/KeDataFiles.h"
#include "scene/KeEffects.h"
#include "scene/KeFxEmitters.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"

#include <array>
#include <cmath>
#include <strings.h>

using namespace irr;

namespace
{

using MacroTable = std::array<SKeShaderDefine, KE_MAX_SHADER_DEFINES>;

// What a surface asks its effect to be built with, and what the renderer
// adds for its own passes; the renderer's texts live in `rendererMacros`.
bool surfaceVariant(const IKeSceneNodeExt& ext, u32 material, MacroTable& macros, int& baseMaterial,
                    SShaderMacroList& rendererMacros, const char* paramsError)
{
    const IKeSurface* surface = ext.getSurface(material);
    const SKeSurfaceNodeFacts facts = ext.getSurfaceFacts(material);
    // The count goes in as the capacity of the table and is then used as the number of entries the
    // surface filled, because the renderer's macros are appended from that index on.
    int count = int(macros.size());
    if (!surface ||
        !surface->getEffectCompileParameters(baseMaterial, macros.data(), count, &facts))
    {
        keLog(KE_LOG_ERROR, "%s", paramsError);
        return false;
    }
    // The file name is only needed to make the call; this function keeps just the macros. Without
    // a current renderer the step is skipped and the variant holds the surface's own macros alone.
    core::stringc file;
    if (IKeRenderer* renderer = keCurrentRenderer();
        renderer && !renderer->getMaterialEffect(file, rendererMacros, baseMaterial))
    {
        keLog(KE_LOG_ERROR, "Failed to get the renderer effect");
        return false;
    }
    for (const SShaderMacro& macro : rendererMacros)
    {
        // Keeps one slot free for the terminator. In a table of 8, a macro may still go to index
        // 6, but at index 7 the test 7 + 1 >= 8 fails the whole variant instead of dropping a
        // macro.
        if (size_t(count) + 1 >= macros.size())
        {
            keLog(KE_LOG_ERROR, "%s", paramsError);
            return false;
        }
        // The entry borrows the strings of rendererMacros, so that list must stay unchanged and
        // alive for as long as the table is read. An empty definition is passed as null.
        macros[size_t(count++)] = {macro.name.c_str(),
                                   macro.definition.empty() ? nullptr : macro.definition.c_str()};
    }
    // The null pair ends the list, since the table is later passed on as a bare pointer with no
    // count.
    macros[size_t(count)] = {nullptr, nullptr};
    return true;
}

// An object ID's node extension, with the messages of the surface commands.
IKeSceneNodeExt* objectExt(int objectId)
{
    // The table pointer may be null, which ends in the same message as an unknown ID or an object
    // without a node.
    KeIdTable* table = keSceneContext().objects;
    auto* object = table ? keIdTableGetAs<SKeObject>(*table, objectId) : nullptr;
    if (!object || !object->node)
    {
        keLog(KE_LOG_ERROR, "Object ID %d does not exist", objectId);
        return nullptr;
    }
    IKeSceneNodeExt* ext = keFindNodeExt(object->node.get());
    if (!ext)
        keLog(KE_LOG_ERROR, "Object ID %d does not have node extension", objectId);
    return ext;
}

// The sign is tested before the cast because -1 would turn into 4294967295 as an unsigned index. A
// material in range but without a surface is refused too, so callers can use getSurface on this
// index without another null check.
bool validSurface(const IKeSceneNodeExt& ext, int surface, int objectId)
{
    if (surface >= 0 && u32(surface) < ext.getMaterialCount() && ext.getSurface(u32(surface)))
        return true;
    keLog(KE_LOG_ERROR, "Invalid surface ID %d for the Object ID %d", surface, objectId);
    return false;
}

// The LightWave surface of an object's material, or null (logged).
CKeSurfaceLightwave* objectSurface(int objectId, int surface, IKeSceneNodeExt** outExt = nullptr)
{
    IKeSceneNodeExt* ext = objectExt(objectId);
    if (!ext || !validSurface(*ext, surface, objectId))
        return nullptr;
    // A surface of another class passes validSurface but fails this cast, and it is logged with
    // the same text as a bad index.
    auto* lightwave = dynamic_cast<CKeSurfaceLightwave*>(ext->getSurface(u32(surface)));
    if (!lightwave)
        keLog(KE_LOG_ERROR, "Invalid surface ID %d for the Object ID %d", surface, objectId);
    // Written even when the cast failed, but left untouched on the early return above, so callers
    // should judge success by the returned surface and not by outExt.
    if (outExt)
        *outExt = ext;
    return lightwave;
}

// Sets one channel through `set` and lets the material take the surface's
// textures again.
template <class Set> int setChannel(int id, int surface, const char* parameter, Set&& set)
{
    // The name is resolved before the object is looked up, so an unknown parameter is reported
    // first, even when the ID is wrong as well.
    const int channel = keSurfaceParameterChannel(parameter);
    if (channel < 0)
    {
        // The 3 is the position of the parameter name in the argument lists of the commands, after
        // the ID and the surface.
        keLogArgError(3, "the parameter does not exist");
        return -1;
    }
    IKeSceneNodeExt* ext = nullptr;
    CKeSurfaceLightwave* lightwave = objectSurface(id, surface, &ext);
    if (!lightwave)
        return -1;
    set(*lightwave, channel);
    // Must follow the set call: handing over the same surface again is what makes the material
    // pick up a texture that was just changed.
    ext->setSurface(u32(surface), lightwave);
    return 0;
}

// An emitter's node extension and its surface, with the messages of the
// emitter effect commands.
IKeSceneNodeExt* emitterExt(int emitterId, bool logMissing = true)
{
    // logMissing silences only the message for a missing emitter or node; a node without an
    // extension is logged either way.
    KeIdTable* table = keSceneContext().fxEmitters;
    auto* emitter = table ? keIdTableGetAs<SKeFxEmitter>(*table, emitterId) : nullptr;
    if (!emitter || !emitter->node)
    {
        if (logMissing)
            keLog(KE_LOG_ERROR, "FxEmitter ID %d does not exist", emitterId);
        return nullptr;
    }
    IKeSceneNodeExt* ext = keFindNodeExt(emitter->node.get());
    if (!ext)
        keLog(KE_LOG_ERROR, "FxEmitter ID %d does not have node extension", emitterId);
    return ext;
}

// Only called once the emitter is known to exist.
SKeFxEmitter* emitterRecord(int emitterId)
{
    return keIdTableGetAs<SKeFxEmitter>(*keSceneContext().fxEmitters, emitterId);
}

} // namespace

int keSurfaceParameterChannel(const char* name)
{
    if (!name)
        return -1;
    // The position in keSurfaceChannelNames is the channel number itself, so a match at entry 2
    // returns 2. Reordering that array would redirect the parameter commands to other channels.
    for (size_t i = 0; i < keSurfaceChannelNames.size(); ++i)
        if (strcasecmp(name, keSurfaceChannelNames[i]) == 0)
            return int(i);
    return -1;
}

int keLoadEffectForObjectSurface(const char* path, int id, int objectId, int surface)
{
    IKeSceneNodeExt* ext = objectExt(objectId);
    if (!ext || !validSurface(*ext, surface, objectId))
        return -1;
    MacroTable macros{};
    int baseMaterial = 0;
    // Declared here and not inside surfaceVariant because the macro table points into its strings,
    // which have to last until keLoadEffectVariant returns.
    SShaderMacroList rendererMacros;
    if (!surfaceVariant(*ext, u32(surface), macros, baseMaterial, rendererMacros,
                        "Failed to get the effect compile parameters"))
        return -1;
    return keLoadEffectVariant(path, id, macros.data(), baseMaterial);
}

int keLoadEffectForFxEmitter(const char* path, int id, int emitterId)
{
    IKeSceneNodeExt* ext = emitterExt(emitterId);
    if (!ext)
        return -1;
    // An emitter is drawn through material 0, so that one surface stands in for the index an
    // object command would take.
    if (ext->getMaterialCount() == 0 || !ext->getSurface(0))
    {
        keLog(KE_LOG_ERROR, "Invalid surface for the FxEmitter ID %d", emitterId);
        return -1;
    }
    MacroTable macros{};
    int baseMaterial = 0;
    SShaderMacroList rendererMacros;
    if (!surfaceVariant(*ext, 0, macros, baseMaterial, rendererMacros,
                        "Failed to get the effect compile parameters"))
        return -1;
    return keLoadEffectVariant(path, id, macros.data(), baseMaterial);
}

int keSetObjectSurfaceParamTex(int id, int surface, const char* parameter, const char* file)
{
    const SKeSceneContext& context = keSceneContext();
    // Stays null for a null or empty file name, and that null is then set on the channel. A file
    // that fails to load returns before the channel is touched, so the old texture remains.
    video::ITexture* texture = nullptr;
    if (file && *file && context.device)
    {
        texture = keLoadTexture(context.device, file);
        if (!texture)
        {
            keLog(KE_LOG_ERROR, "failed to load texture '%s' ", file);
            return -1;
        }
    }
    return keSetObjectSurfaceParamTexture(id, surface, parameter, texture);
}

int keSetObjectSurfaceParamTexture(int id, int surface, const char* parameter,
                                   video::ITexture* texture)
{
    return setChannel(id, surface, parameter,
                      [&](CKeSurfaceLightwave& s, int channel) { s.setTexture(channel, texture); });
}

int keSetObjectSurfaceParamInt(int id, int surface, const char* parameter, int value)
{
    return setChannel(id, surface, parameter,
                      [&](CKeSurfaceLightwave& s, int channel) { s.setInt(channel, value); });
}

int keSetObjectSurfaceParamFloat(int id, int surface, const char* parameter, float value)
{
    return setChannel(id, surface, parameter,
                      [&](CKeSurfaceLightwave& s, int channel) { s.setFloat(channel, value); });
}

int keSetObjectSurfaceParamFloat3(int id, int surface, const char* parameter, float x, float y,
                                  float z)
{
    return setChannel(id, surface, parameter,
                      [&](CKeSurfaceLightwave& s, int channel) {
                          s.setVector(channel, {x, y, z});
                      });
}

int keSetObjectSurfaceEffect(int id, int surface, int effectId)
{
    IKeSceneNodeExt* ext = objectExt(id);
    if (!ext || !validSurface(*ext, surface, id))
        return -1;
    CKeEffect* effect = keEffectObject(effectId);
    if (!effect)
        return -1;
    // The effect starts at technique 0, pass 0; keSetObjectSurfaceEffectTechnique can pick another
    // technique afterwards.
    return ext->setEffect(u32(surface), effect, 0, 0) ? 0 : -1;
}

int keSetObjectSurfaceEffectTechnique(int id, int surface, int technique)
{
    IKeSceneNodeExt* ext = objectExt(id);
    if (!ext || !validSurface(*ext, surface, id))
        return -1;
    return ext->setTechniquePass(u32(surface), technique, 0) ? 0 : -1;
}

int keUpdateObjectFromSurfaces(int id)
{
    IKeSceneNodeExt* ext = objectExt(id);
    if (!ext)
        return -1;
    const SKeSceneContext& context = keSceneContext();
    // The renderer is queried with base material 0 only to learn whether it names an effect file.
    // The macros it returns are not used here, as keApplySurfaceEffects is given the renderer
    // itself.
    IKeRenderer* renderer = keCurrentRenderer();
    core::stringc file;
    SShaderMacroList macros;
    // A renderer that draws surfaces with an effect of its own rebuilds them
    // for the new values; otherwise the materials keep their effects (set by
    // script or scene) and only take the surfaces' textures again.
    if (renderer && renderer->getMaterialEffect(file, macros, 0) && !file.empty())
        return keApplySurfaceEffects(*ext, context.effectManager, renderer) ? 0 : -1;
    // The extension is prepared before the surfaces are set again, and a failure here returns with
    // none of them reapplied.
    if (!ext->prepare())
        return -1;
    // Materials without a surface are skipped, so they do not make the update fail.
    for (u32 i = 0; i < ext->getMaterialCount(); ++i)
        if (IKeSurface* surface = ext->getSurface(i))
            ext->setSurface(i, surface);
    return 0;
}

int keSetFxEmitterEffect(int id, int effectId)
{
    if (!keGetFxEmitterNode(id))
        return -1;
    CKeEffect* effect = keEffectObject(effectId);
    if (!effect)
        return -1;
    IKeSceneNodeExt* ext = emitterExt(id);
    if (!ext || ext->getMaterialCount() == 0 || !ext->getSurface(0))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d has no surface", id);
        return -1;
    }
    if (!ext->setEffect(0, effect, 0, 0))
        return -1;
    // Cleared only after setEffect succeeded, so a failed call leaves the record describing the
    // effect the emitter had before.
    emitterRecord(id)->effectFromFile = false;
    return 0;
}

int keSetFxEmitterEffectFromFile(int id, const char* path)
{
    if (!keGetFxEmitterNode(id))
        return -1;
    IKeSceneNodeExt* ext = emitterExt(id);
    if (!ext || ext->getMaterialCount() == 0 || !ext->getSurface(0))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d has no surface", id);
        return -1;
    }
    const SKeSceneContext& context = keSceneContext();
    // A null and an empty path both select the default particle effect. The name is then resolved
    // through the effect manager if there is one, and is otherwise used as it stands.
    std::string file = path && *path ? std::string(path) : std::string(KE_PARTICLE_EFFECT_FILE);
    if (context.effectManager)
        file = keFindEngineShader(*context.effectManager, file);
    MacroTable macros{};
    int baseMaterial = 0;
    int count = int(macros.size());
    // The macros come from the surface alone: unlike keLoadEffectForFxEmitter, this path does not
    // go through surfaceVariant and adds nothing from the renderer.
    const SKeSurfaceNodeFacts facts = ext->getSurfaceFacts(0);
    if (!ext->getSurface(0)->getEffectCompileParameters(baseMaterial, macros.data(), count, &facts))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d Failed to get the effect compile parameters", id);
        return -1;
    }
    std::string error;
    const KeIrrPtr<CKeEffect> effect =
        keCompileEffectVariant(file, macros.data(), baseMaterial, error);
    if (!effect)
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d: Failed to compile effect %s", id, file.c_str());
        // The compiler's text is logged as a second message, and only when there is one.
        if (!error.empty())
            keLog(KE_LOG_ERROR, "%s", error.c_str());
        return -1;
    }
    if (!ext->setEffect(0, effect.get(), 0, 0))
        return -1;
    SKeFxEmitter* record = emitterRecord(id);
    record->effectFromFile = true;
    // Keeps the path as the caller gave it, not the resolved file. A null path is stored as an
    // empty string, which selects the default again if it is passed back to this function.
    record->effectFile = path ? path : "";
    return 0;
}

int keSetFxEmitterEffectTechnique(int id, int technique)
{
    if (!keGetFxEmitterNode(id))
        return -1;
    IKeSceneNodeExt* ext = emitterExt(id);
    // A technique is chosen within an effect already set on material 0, so one of the two effect
    // commands, or the scene, must have applied one first.
    if (!ext || !ext->getEffect(0))
    {
        keLog(KE_LOG_ERROR, "FxEmitter ID %d has no effect applied on it", id);
        return -1;
    }
    return ext->setTechniquePass(0, technique, 0) ? 0 : -1;
}
