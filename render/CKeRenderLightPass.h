// Renders every light of the frame into the light buffer: a shadow map from
// the pool for each light that casts shadows, then the light itself.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeRenderLightBuffer.h"
#include "render/CKeRenderLightShadowMap.h"
#include "render/IKeRendererCtxAdv.h"
#include "render/IKeSceneDrawList.h"

#include <optional>
#include <vector>

class CKeRenderLightPass final : public irr::IReferenceCounted
{
public:
    explicit CKeRenderLightPass(irr::IrrlichtDevice* device);

    // Both are held.
    bool init(CKeRenderLightBuffer* lightBuffer, CKeRenderLightShadowMap* shadowMapRenderer);
    // Clears lightTarget's colour (not its depth) and adds every light.
    bool render(irr::video::ITexture* lightTarget, const IKeSceneDrawList::NodeArray& lights,
                const IKeSceneDrawList::NodeArray& casters, std::vector<SKeShadowTexBind>& pool,
                bool mirrored);
    bool renderOneLight(irr::video::ITexture* target, irr::scene::ILightSceneNode* light,
                        const IKeSceneDrawList::NodeArray& casters,
                        std::vector<SKeShadowTexBind>& pool);

    // The pool entry a light wanting `wantedSize` gets, or none. Entries held
    // by a volumetric light this frame are passed over. Among the rest: the
    // first of exactly the wanted width; else the last of the widest not
    // wider than wanted; else, when every free one is wider, the narrowest of them.
    static std::optional<size_t> chooseShadowMap(const std::vector<SKeShadowTexBind>& pool,
                                                 irr::s32 wantedSize);
    // Forgets every assignment (the start of a frame).
    static void clearAssignments(std::vector<SKeShadowTexBind>& pool);

private:
    irr::IrrlichtDevice* device_;
    KeIrrPtr<CKeRenderLightBuffer> lightBuffer_;
    KeIrrPtr<CKeRenderLightShadowMap> shadowMap_;
};

// Whether the light has the volumetric effect switched on.
bool keIsVolumetricLight(const irr::scene::ISceneNode* light);
