/*
 * Gives the materials of a scene node that have a surface the effects the current renderer names
 * for them, and locates the shader files. The renderer needs a surface's base material before it
 * can name a file, and its answer brings macros of its own. The surface is therefore asked twice:
 * first alone, then with the renderer's macros appended. The path, the finished macro table and
 * the base material then go to the effect manager.
 */
#include "render/KeSurfaceEffects.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "effects/IKeSurface.h"
#include "pack/KeFileSystem.h"
#include "render/IKeRenderer.h"
#include "render/IKeSceneNodeExt.h"

#include <array>

using namespace irr;

std::string keFindEngineShader(const CKeEffectManager& effects, const std::string& name)
{
    const std::string known = keFilePathKnownLocation(name);
    // A name the known locations change is returned without checking that the file exists.
    if (known != name || keFileExist(name))
        return known;
    // The first directory holding the file wins; texture folders are tried only after every
    // include directory has missed.
    for (const std::string& directory : effects.includeDirectories())
        if (std::string candidate = keJoinDataPath(directory, name); keFileExist(candidate))
            return candidate;
    // The lookup images some engine effects sample live in the textures
    // folder beside each shaders folder.
    for (const std::string& directory : effects.includeDirectories())
        if (std::string candidate = keJoinDataPath(directory, "../textures/" + name);
            keFileExist(candidate))
            return candidate;
    return name;
}

namespace
{

// The surface's macros followed by the renderer's, ended by a null pair;
// false when they do not fit the compiler's table.
bool materialMacros(const IKeSurface& surface, const SKeSurfaceNodeFacts& facts,
                    const SShaderMacroList& rendererMacros, int& baseMaterial,
                    std::array<SKeShaderDefine, KE_MAX_SHADER_DEFINES>& macros)
{
    // The surface may use only the slots the renderer's macros leave free. The call turns count
    // into the number written, which is where appending starts. More renderer macros than slots
    // makes count negative, which is refused.
    int count = int(macros.size() - rendererMacros.size());
    if (count < 1 ||
        !surface.getEffectCompileParameters(baseMaterial, macros.data(), count, &facts))
        return false;
    // The table borrows these strings, so rendererMacros must outlive its use.
    for (const SShaderMacro& macro : rendererMacros)
        macros[size_t(count++)] = {macro.name.c_str(),
                                   macro.definition.empty() ? nullptr : macro.definition.c_str()};
    macros[size_t(count)] = {nullptr, nullptr};
    return true;
}

} // namespace

bool keApplySurfaceEffects(IKeSceneNodeExt& ext, CKeEffectManager* effects, IKeRenderer* renderer)
{
    // The tangent mesh first: the surfaces' macros depend on the final mesh.
    if (!ext.prepare())
        return false;
    for (u32 i = 0; i < ext.getMaterialCount(); ++i)
    {
        const IKeSurface* surface = ext.getSurface(i);
        if (!surface)
            continue;
        int baseMaterial = 0;
        std::array<SKeShaderDefine, KE_MAX_SHADER_DEFINES> macros{};
        // Asked with the surface's base material only once it is known.
        SShaderMacroList rendererMacros;
        core::stringc file;
        const SKeSurfaceNodeFacts facts = ext.getSurfaceFacts(i);
        if (!materialMacros(*surface, facts, {}, baseMaterial, macros))
            continue;
        if (!renderer || !effects ||
            !renderer->getMaterialEffect(file, rendererMacros, baseMaterial) || file.empty())
        {
            // An effect left from an earlier call, perhaps under another renderer, must not stay
            // on.
            if (ext.getEffect(i))
                ext.clearEffect(i);
            continue;
        }
        if (!materialMacros(*surface, facts, rendererMacros, baseMaterial, macros))
            continue;
        const std::string path = keFindEngineShader(*effects, file.c_str());
        const KeIrrPtr<CKeEffect> effect = effects->createEffect(path, macros.data(), baseMaterial);
        if (!effect)
        {
            // Unlike the case above, an effect set earlier is not cleared here.
            keLog(KE_LOG_ERROR, "The effect '%s' of material %u could not be built: %s",
                  path.c_str(), i, effects->getLastError().c_str());
            continue;
        }
        ext.setEffect(i, effect.get(), 0, 0);
    }
    return true;
}
