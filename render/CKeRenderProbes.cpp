/*
 * Captures the surroundings of a list of points as six cube faces each and gathers them in one
 * atlas texture. Each face is drawn into a scratch texture and then copied to the atlas, so one
 * scratch serves them all. The face comes either from a caller's callback or, when render_ is
 * null, from drawing the nodes with their "uv" technique. Effects must be set through init or
 * setEffects before a render call. Arguments of a call are kept in members while it runs, so calls
 * on one object must not overlap.
 */
#include "render/CKeRenderProbes.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <array>

using namespace irr;

namespace
{
// Where the probe camera looks for one cube face. The direction is added to the probe's position
// to make a target, so its length of 10 does not matter to the view, while up must not be parallel
// to it.
struct SFace
{
    core::vector3df direction;
    core::vector3df up;
};

// +X, -X, +Y, -Y, +Z, -Z, as cube faces are numbered.
const std::array<SFace, 6> kFaces = {{
    {{10, 0, 0}, {0, 1, 0}},
    {{-10, 0, 0}, {0, 1, 0}},
    {{0, 10, 0}, {0, 0, -1}},
    {{0, -10, 0}, {0, 0, 1}},
    {{0, 0, 10}, {0, 1, 0}},
    {{0, 0, -10}, {0, 1, 0}},
}};

} // namespace

CKeRenderProbes::CKeRenderProbes(IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                                 CKeEffectTechLookup* lookup)
    : device_(device), driverExt_(driverExt), lookup_(KeIrrPtr<CKeEffectTechLookup>::share(lookup))
{
    scene::ISceneManager* smgr = device_->getSceneManager();
    scene::ICameraSceneNode* active = smgr->getActiveCamera();
    // The last argument stops the new camera from becoming active, and the previous one is set
    // again below, so building this object does not change the scene's view.
    camera_ = smgr->addCameraSceneNode(nullptr, {0, 0, 0}, {0, 0, 100}, -1, false);
    if (camera_)
    {
        // The extra reference keeps the pointer valid even if the scene is cleared first; the
        // destructor gives it back.
        camera_->grab();
        camera_->setNearValue(0.1f);
        camera_->setFarValue(1000.0f);
        // A square view of 90 degrees makes the six faces meet at their edges without gap or
        // overlap.
        camera_->setAspectRatio(1.0f);
        camera_->setFOV(core::PI / 2.0f);
        // The probe camera is only placed while it draws.
        camera_->setVisible(false);
    }
    smgr->setActiveCamera(active);

    const video::SColor white(255, 255, 255, 255);
    // The corners are already in clip space, as copyFace draws them with identity transforms. The
    // texture's v runs from 0 at the top to 1 at the bottom.
    quad_.Vertices.push_back(video::S3DVertex(-1, 1, 0.5f, 0, 0, -1, white, 0, 0));
    quad_.Vertices.push_back(video::S3DVertex(1, 1, 0.5f, 0, 0, -1, white, 1, 0));
    quad_.Vertices.push_back(video::S3DVertex(1, -1, 0.5f, 0, 0, -1, white, 1, 1));
    quad_.Vertices.push_back(video::S3DVertex(-1, -1, 0.5f, 0, 0, -1, white, 0, 1));
    for (u16 index : {0, 1, 2, 0, 2, 3})
        quad_.Indices.push_back(index);
    quad_.recalculateBoundingBox();
}

CKeRenderProbes::~CKeRenderProbes()
{
    if (camera_)
    {
        // remove takes the camera out of the scene, then drop releases the reference taken in the
        // constructor.
        camera_->remove();
        camera_->drop();
    }
}

bool CKeRenderProbes::init(CKeEffectManager* effects, const char* copyFile,
                           const char* textureSpaceFile)
{
    // Both effects load into locals first, so a failed file leaves the effects in use unchanged.
    KeIrrPtr<CKeEffect> loaded[2];
    const char* files[2] = {copyFile, textureSpaceFile};
    for (int i = 0; i < 2; ++i)
    {
        loaded[i] = effects ? effects->createEffect(files[i] ? files[i] : "", nullptr)
                            : KeIrrPtr<CKeEffect>();
        if (!loaded[i])
        {
            keLog(KE_LOG_ERROR, "CKeRenderProbes failed to load %s", files[i] ? files[i] : "");
            return false;
        }
    }
    return setEffects(loaded[0].get(), loaded[1].get());
}

bool CKeRenderProbes::setEffects(CKeEffect* copy, CKeEffect* textureSpace)
{
    copyEffect_ = KeIrrPtr<CKeEffect>::share(copy);
    textureSpaceEffect_ = KeIrrPtr<CKeEffect>::share(textureSpace);
    uvTechnique_ = lookup_ ? lookup_->getTechniqueIndex("uv") : -1;
    if (uvTechnique_ < 0 || !copyEffect_ || !textureSpaceEffect_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderProbes failed to find technique 'uv' ");
        // Both effects are released together, so a partial setup is refused by the check in
        // renderAll instead of failing midway.
        copyEffect_.reset();
        textureSpaceEffect_.reset();
        return false;
    }
    return true;
}

bool CKeRenderProbes::renderProbes(video::ITexture* atlas, video::ITexture* scratch,
                                   const std::vector<core::vector3df>& positions,
                                   const KeProbeSceneRender& render, const NodeArray& nodes)
{
    // Only the address of the callback is kept, so it is cleared before returning, as is the node
    // list.
    render_ = &render;
    atlas_ = atlas;
    scratch_ = scratch;
    nodes_ = &nodes;
    const bool done = renderAll(positions);
    render_ = nullptr;
    nodes_ = nullptr;
    return done;
}

bool CKeRenderProbes::renderProbesUV(video::ITexture* atlas, video::ITexture* scratch,
                                     const std::vector<core::vector3df>& positions,
                                     const NodeArray& nodes)
{
    // A null callback is what makes renderFace take the texture-space path.
    render_ = nullptr;
    atlas_ = atlas;
    scratch_ = scratch;
    nodes_ = &nodes;
    const bool done = renderAll(positions);
    nodes_ = nullptr;
    return done;
}

bool CKeRenderProbes::renderAll(const std::vector<core::vector3df>& positions)
{
    if (!copyEffect_ || !camera_ || !driverExt_ || !atlas_ || !scratch_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderProbes: not initialised");
        return false;
    }
    probeCount_ = int(positions.size());
    // The atlas colour is cleared once here; copyFace binds it without clearing, so the faces add
    // up. An empty list of positions therefore still yields a cleared atlas and true.
    driverExt_->setRenderTarget(atlas_, true, false, video::SColor(0));
    for (size_t i = 0; i < positions.size(); ++i)
        if (!renderProbe(int(i), positions[i]))
            return false;
    driverExt_->setRenderTarget(nullptr, false, false, video::SColor(0));
    return true;
}

bool CKeRenderProbes::renderProbe(int probe, const core::vector3df& position)
{
    scene::ISceneManager* smgr = device_->getSceneManager();
    scene::ICameraSceneNode* previous = smgr->getActiveCamera();
    // The probe camera is active for the six faces, so a callback that draws the scene sees it
    // from the probe. The previous camera returns on failure too.
    smgr->setActiveCamera(camera_);
    camera_->setPosition(position);
    bool done = true;
    for (int face = 0; face < 6 && done; ++face)
    {
        camera_->setTarget(position + kFaces[size_t(face)].direction);
        camera_->setUpVector(kFaces[size_t(face)].up);
        // Position, target and up are all set before the update, so the face is drawn with the new
        // placement and not that of the face before.
        camera_->updateAbsolutePosition();
        done = renderFace(probe, face);
    }
    driverExt_->setRenderTarget(nullptr, false, false, video::SColor(0));
    smgr->setActiveCamera(previous);
    return done;
}

bool CKeRenderProbes::renderFace(int probe, int face)
{
    const bool drawn = render_ ? renderFaceWithCallback() : renderFaceInTextureSpace();
    if (!drawn)
        return false;
    // The copy has to follow at once, because the next face draws over the same scratch texture.
    copyFace(probe, face);
    return true;
}

void CKeRenderProbes::switchTechniques(scene::ISceneNode* node, int lookupIndex,
                                       std::vector<SSwitched>& out)
{
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        video::SMaterial& material = node->getMaterial(i);
        SKePassUse* use = keFindPassUse(material);
        // Materials with no effect record, or whose effect lacks the wanted technique, are left
        // alone and draw as they normally do.
        if (!use || !use->effect)
            continue;
        const int technique = use->effect->getTechniqueForLookup(lookupIndex);
        const SKeFxPass* pass = use->effect->getPass(technique, 0);
        if (technique < 0 || !pass)
            continue;
        // The old state is recorded before it is changed. The entries point into the node's
        // materials, so these must stay in place until restoreTechniques has run.
        out.push_back({&material, use, use->technique, material.MaterialType});
        use->technique = technique;
        use->pass = 0;
        // The driver selects the shader by material type, so the type has to follow the technique.
        material.MaterialType = video::E_MATERIAL_TYPE(pass->materialType);
    }
}

void CKeRenderProbes::restoreTechniques(std::vector<SSwitched>& switched)
{
    // Back to the technique each material had, not to the first one: a
    // material the renderer had switched itself keeps its choice.
    for (auto it = switched.rbegin(); it != switched.rend(); ++it)
    {
        it->use->technique = it->technique;
        it->use->pass = 0;
        it->material->MaterialType = it->type;
    }
    switched.clear();
}

bool CKeRenderProbes::renderFaceWithCallback()
{
    std::vector<SSwitched> switched;
    // If the technique has no index, the callback simply draws the scene with the techniques in
    // place.
    const int probeRender = lookup_ ? lookup_->getTechniqueIndex("probe_render") : -1;
    if (probeRender >= 0 && nodes_)
        for (scene::ISceneNode* node : *nodes_)
            switchTechniques(node, probeRender, switched);
    const bool drawn = (*render_)(scratch_);
    // Restored before the result is returned, so a failed callback leaves no material switched.
    restoreTechniques(switched);
    return drawn;
}

bool CKeRenderProbes::renderFaceInTextureSpace()
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    video::SOverrideMaterial& override = driver->getOverrideMaterial();
    const video::SOverrideMaterial saved = override;
    override.Material.Lighting = false;
    override.Material.ZBuffer = video::ECFN_LESSEQUAL;
    override.Material.ZWriteEnable = true;
    override.EnableFlags = video::EMF_LIGHTING | video::EMF_ZBUFFER | video::EMF_ZWRITE_ENABLE;
    override.EnablePasses = scene::ESNRP_SOLID;
    driverExt_->setRenderTarget(scratch_, true, true, video::SColor(0));
    // The camera's render replaces both transforms, so they are read beforehand and put back after
    // the nodes are drawn.
    const core::matrix4 view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    camera_->render();
    if (nodes_)
        for (scene::ISceneNode* node : *nodes_)
            if (keFindNodeExt(node))
                drawInTextureSpace(node);
    driver->setTransform(video::ETS_VIEW, view);
    driver->setTransform(video::ETS_PROJECTION, projection);
    override = saved;
    return true;
}

void CKeRenderProbes::drawInTextureSpace(scene::ISceneNode* node)
{
    // What one material needs to get back after the draw. MaterialTypeParam2 is kept because
    // attaching a record goes through the material, and use is null for a material that had none.
    struct SSaved
    {
        video::SMaterial* material;
        video::E_MATERIAL_TYPE type;
        f32 record;
        SKePassUse* use;
        int technique;
    };
    std::vector<SSaved> saved;
    // Materials without a "uv" technique of their own draw with the
    // texture-space effect through records that live for this draw.
    std::vector<SKePassUse> borrowed(node->getMaterialCount());
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        video::SMaterial& material = node->getMaterial(i);
        SKePassUse* use = keFindPassUse(material);
        saved.push_back({&material, material.MaterialType, material.MaterialTypeParam2, use,
                         use ? use->technique : 0});
        const int technique =
            use && use->effect ? use->effect->getTechniqueForLookup(uvTechnique_) : -1;
        const SKeFxPass* pass = technique >= 0 ? use->effect->getPass(technique, 0) : nullptr;
        // First choice is the material's own "uv" technique; its existing record is redirected and
        // no borrowed one is needed.
        if (pass)
        {
            use->technique = technique;
            use->pass = 0;
            material.MaterialType = video::E_MATERIAL_TYPE(pass->materialType);
            continue;
        }
        const SKeFxPass* own = textureSpaceEffect_->getPass(0, 0);
        if (!own)
            continue;
        SKePassUse& record = borrowed[i];
        record.effect = textureSpaceEffect_.get();
        record.node = node;
        record.materialIndex = int(i);
        material.MaterialTypeParam2 = 0;
        // The type changes only if the record was attached, so the shader does not run without the
        // record it belongs to.
        if (keAttachPassUse(material, &record))
            material.MaterialType = video::E_MATERIAL_TYPE(own->materialType);
    }
    node->render();
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    {
        // A record other than the original is a borrowed one. It must be detached before this
        // function returns and destroys it, and before the saved values are written, so that those
        // are what remains.
        if (keFindPassUse(*it->material) != it->use)
            keDetachPassUse(*it->material);
        it->material->MaterialType = it->type;
        it->material->MaterialTypeParam2 = it->record;
        if (it->use)
        {
            it->use->technique = it->technique;
            it->use->pass = 0;
        }
    }
}

void CKeRenderProbes::copyFace(int probe, int face)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    video::SMaterial material;
    material.Lighting = false;
    material.BackfaceCulling = false;
    copyEffect_->getPassMaterial(0, 0, material, true);
    // Set after getPassMaterial has filled the material, so the scratch texture ends up in layer
    // 0. Unfiltered reads clamped to the edge keep neighbouring texels from blending into the
    // copy.
    material.TextureLayer[0].Texture = scratch_;
    material.TextureLayer[0].BilinearFilter = false;
    material.TextureLayer[0].TextureWrapU = video::ETC_CLAMP_TO_EDGE;
    material.TextureLayer[0].TextureWrapV = video::ETC_CLAMP_TO_EDGE;
    copyEffect_->setIntByName("Probe", probe);
    copyEffect_->setIntByName("Face", face);
    // The count is sent just to effects that declare it, while Probe and Face are set without
    // asking.
    if (copyEffect_->getParameterIndex("ProbeCount") >= 0)
        copyEffect_->setIntByName("ProbeCount", probeCount_);
    SKePassUse use;
    use.effect = copyEffect_.get();
    KePassUseScope scope(material, use);
    driverExt_->setRenderTarget(atlas_, false, false, video::SColor(0));
    const core::matrix4 identity;
    const core::matrix4 view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    // With all three transforms at identity the quad's corners reach the screen as given. View and
    // projection are put back after the draw, while the world transform stays at identity.
    driver->setTransform(video::ETS_WORLD, identity);
    driver->setTransform(video::ETS_VIEW, identity);
    driver->setTransform(video::ETS_PROJECTION, identity);
    driver->setMaterial(material);
    copyEffect_->bindExtraLayers(use);
    driver->drawMeshBuffer(&quad_);
    driver->setTransform(video::ETS_VIEW, view);
    driver->setTransform(video::ETS_PROJECTION, projection);
}
