/*
 * Draws the depth of shadow casters as one light sees them and hands back the matrix and range
 * needed to read that depth later. An effect has to be in place first, through init or setEffect,
 * or renderShadowMap refuses. A render derives the light's view, gives up early if no caster
 * touches it, then draws the casters one at a time under temporary driver settings. Node materials
 * are changed for a single draw and put back right after it.
 */
#include "render/CKeRenderLightShadowMap.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeLightView.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <list>
#include <vector>

using namespace irr;

namespace
{
// True when no corner of the box lies inside every plane.
bool outside(const scene::SViewFrustum& frustum, const core::aabbox3df& box)
{
    // A box is rejected when one single plane has all eight corners in front of it. A box beyond
    // the frustum's edge that no single plane separates is kept, which costs a needless draw but
    // loses no shadow.
    core::vector3df corners[8];
    box.getEdges(corners);
    for (const core::plane3df& plane : frustum.planes)
    {
        bool allOut = true;
        for (const core::vector3df& corner : corners)
            allOut = allOut && plane.classifyPointRelation(corner) == core::ISREL3D_FRONT;
        if (allOut)
            return true;
    }
    return false;
}

bool anyInside(const scene::SViewFrustum& frustum, const IKeSceneDrawList::NodeArray& casters)
{
    // Null entries are skipped, and an empty list gives false, so the light then gets no map.
    for (u32 i = 0; i < casters.size(); ++i)
        if (casters[i] && !outside(frustum, casters[i]->getTransformedBoundingBox()))
            return true;
    return false;
}
} // namespace

CKeRenderLightShadowMap::CKeRenderLightShadowMap(IrrlichtDevice* device,
                                                 IKeVideoDriverExt* driverExt)
    : device_(device), driverExt_(driverExt)
{
}

bool CKeRenderLightShadowMap::init(CKeEffectManager* effects, const std::string& shadowDepthFile)
{
    // Without a manager the outcome rests on an effect given earlier through setEffect, and
    // shadowTechnique_ is left as it was.
    if (effects)
    {
        effect_ = effects->createEffect(shadowDepthFile, nullptr);
        shadowTechnique_ = effects->techniqueLookup().getTechniqueIndex("shadow");
    }
    if (!effect_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderLightShadowMap failed to load %s", shadowDepthFile.c_str());
        return false;
    }
    return true;
}

void CKeRenderLightShadowMap::setEffect(CKeEffect* effect)
{
    effect_ = KeIrrPtr<CKeEffect>::share(effect);
}

void CKeRenderLightShadowMap::warnWideSpot(scene::ILightSceneNode* light)
{
    // OuterCone is measured from the cone's axis, so it is doubled before being compared with a
    // full field of view: 50 degrees counts as 100.
    if (light->getLightData().Type != video::ELT_SPOT ||
        2.0f * light->getLightData().OuterCone < KE_MAX_SPOT_SHADOW_FOV)
        return;
    // insert reports true just the first time a light is seen, which keeps the warning from
    // repeating each frame.
    if (warned_.insert(light).second)
        keLog(KE_LOG_WARN,
              "CKeRenderLightShadowMap: spot light cone of %.1f degrees is too wide for a shadow "
              "map, its shadow view is clamped to %.0f degrees",
              light->getLightData().OuterCone, KE_MAX_SPOT_SHADOW_FOV);
}

void CKeRenderLightShadowMap::drawCaster(scene::ISceneNode* node)
{
    IKeSceneNodeExt* ext = keFindNodeExt(node);
    std::vector<SKeNodeExtSavedEffect> savedEffects;
    if (ext)
    {
        ext->saveEffects(savedEffects);
        if (shadowTechnique_ >= 0)
            ext->setTechniqueForLookup(shadowTechnique_);
    }
    // Materials without a shadow technique of their own take the
    // shadow-depth effect for this draw.
    std::vector<video::SMaterial> savedMaterials;
    // Lists, not vectors: the scopes are built on references to these records, and list elements
    // stay put when more are added.
    std::list<SKePassUse> uses;
    std::list<KePassUseScope> scopes;
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        video::SMaterial& material = node->getMaterial(i);
        savedMaterials.push_back(material);
        const CKeEffect* own = ext ? ext->getEffect(i) : nullptr;
        // Such a material was already switched by setTechniqueForLookup above and keeps its own
        // shader. If "shadow" has no index, no material passes this test and the shared effect is
        // used throughout.
        if (own && shadowTechnique_ >= 0 && own->getTechniqueForLookup(shadowTechnique_) >= 0)
            continue;
        effect_->getPassMaterial(0, 0, material, false);
        material.ZBuffer = video::ECFN_LESSEQUAL;
        material.ZWriteEnable = true;
        material.Lighting = false;
        SKePassUse& use = uses.emplace_back();
        use.effect = effect_.get();
        scopes.emplace_back(material, use);
    }
    node->render();
    // The scopes must end while their records exist and before the saved materials, copied before
    // any scope was opened, are written back.
    scopes.clear();
    for (u32 i = 0; i < node->getMaterialCount() && i < savedMaterials.size(); ++i)
        node->getMaterial(i) = savedMaterials[i];
    if (ext)
        ext->restoreEffects(savedEffects);
}

bool CKeRenderLightShadowMap::renderShadowMap(video::ITexture* shadowTexture,
                                              scene::ILightSceneNode* light,
                                              const IKeSceneDrawList::NodeArray& casters,
                                              core::matrix4& outViewProj, f32& outNear, f32& outFar)
{
    if (!shadowTexture || !light || !effect_)
        return false;
    scene::ICameraSceneNode* camera = device_->getSceneManager()->getActiveCamera();
    const std::optional<SKeLightView> lightView = keLightShadowView(light, camera);
    if (!lightView)
        return false;
    warnWideSpot(light);
    const core::matrix4 viewProj = lightView->projection * lightView->view;
    // Each false return comes before the driver is touched, so a refused light leaves target,
    // transforms and overrides alone.
    if (!anyInside(scene::SViewFrustum(viewProj), casters))
        return false;

    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::matrix4 savedView = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 savedProjection = driver->getTransform(video::ETS_PROJECTION);
    video::SOverrideMaterial& override = driver->getOverrideMaterial();
    const video::SOverrideMaterial savedOverride = override;
    override.EnableFlags = video::EMF_ZBUFFER | video::EMF_ZWRITE_ENABLE;
    override.Material.ZBuffer = video::ECFN_LESSEQUAL;
    override.Material.ZWriteEnable = true;
    override.Enabled = true;

    driver->setTransform(video::ETS_VIEW, lightView->view);
    driver->setTransform(video::ETS_PROJECTION, lightView->projection);
    // x tells the shader whether the projection is perspective (1) or not (0), and y carries the
    // far distance.
    const float linear[4] = {lightView->perspective ? 1.0f : 0.0f, lightView->farValue, 0, 0};
    effect_->setFloatsByName("ShadowLinear", linear, 4);
    const video::SColor white(255, 255, 255, 255);
    if (driverExt_)
        driverExt_->setRenderTarget(shadowTexture, true, true, white);
    else
        driver->setRenderTarget(shadowTexture, true, true, white);
    // A caster wholly outside the light's view leaves no depth in its map.
    const scene::SViewFrustum frustum(viewProj);
    for (u32 i = 0; i < casters.size(); ++i)
        if (casters[i] && !outside(frustum, casters[i]->getTransformedBoundingBox()))
            drawCaster(casters[i]);

    // Overrides and transforms go back to their earlier values, but the shadow texture is still
    // the render target, so the caller must set its own next.
    override = savedOverride;
    driver->setTransform(video::ETS_VIEW, savedView);
    driver->setTransform(video::ETS_PROJECTION, savedProjection);
    outViewProj = viewProj;
    outNear = lightView->nearValue;
    outFar = lightView->farValue;
    return true;
}
