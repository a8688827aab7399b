/*
 * Draws on top of Irrlicht's driver and the driver extension: effect quads, texture copies, cube
 * maps, mip-by-mip filtering and node lists drawn with a technique swapped in. A texture whose
 * driver type differs from the driver's is bound and targeted through the extension, the rest
 * through Irrlicht's own material and target. The quad draws and copyTexture write to whatever
 * target is current, so the methods that take a target set it first and go back to the back buffer
 * afterwards. Node drawing changes shared state (override material, material types, effects,
 * separate alpha) for one call and puts it back. Filter, lat-long, harmonics and probe calls fail
 * with a log entry until their effects or renderer have been supplied.
 */
#include "render/CKeRenderServices.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "effects/SKePassUse.h"
#include "render/CKeSceneNodeExt.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeLightView.h"
#include "shader/KeHlslCompiler.h"

#include <algorithm>
#include <cstring>
#include <irrlicht/ILightSceneNode.h>
#include <irrlicht/IMaterialRendererServices.h>
#include <irrlicht/ISceneManager.h>
#include <irrlicht/SViewFrustum.h>
#include <string>
#include <strings.h>

using irr::video::ITexture;

namespace
{

// Each target pixel reads the source at its own texel centre. VPOS holds
// top-left integer pixel coordinates on every driver (the GL extension makes
// it so), hence the half-texel step. Point sampling keeps float texels exact.
constexpr const char* kCopyShader =
    "float2 resolution; sampler2D smplr : register(s0); "
    "float4 vs_main(float4 pos:POSITION):POSITION { return pos; } "
    "float4 ps_main(float4 vp:VPOS) : COLOR0 { "
    "  float4 Color = tex2D(smplr, (vp.xy+float2(0.5,0.5) ) / resolution ); "
    "  return Color; }";

// The camera's aim and up vector for each cube face, as cube maps store them.
struct SFaceView
{
    irr::core::vector3df direction;
    irr::core::vector3df up;
};
// The index is the face number: +X, -X, +Y, -Y, +Z, -Z. aimAtFace adds the direction to the camera
// position, so its length of 10 has no effect on the view beyond being non-zero. The two Y faces
// need an up vector along Z, because one parallel to the line of sight gives no view matrix.
const std::array<SFaceView, 6> kFaceViews{{
    {{10, 0, 0}, {0, 1, 0}},
    {{-10, 0, 0}, {0, 1, 0}},
    {{0, 10, 0}, {0, 0, -1}},
    {{0, -10, 0}, {0, 0, 1}},
    {{0, 0, 10}, {0, 1, 0}},
    {{0, 0, -10}, {0, 1, 0}},
}};

// Null, an empty string and "default" in any letter case all count as no technique asked for;
// drawNodes then draws the nodes with the materials they already have.
bool isDefaultTechnique(const char* technique)
{
    return !technique || !*technique || strcasecmp(technique, "Default") == 0;
}

// Render command depth-test codes to Irrlicht's comparisons.
irr::video::E_COMPARISON_FUNC depthTestOf(int code)
{
    using namespace irr::video;
    // Code 0 means "leave the depth test alone" and is filtered out by drawNodes before it gets
    // here. Codes without a case of their own, such as 8, end in ECFN_ALWAYS.
    switch (code)
    {
    case 1:
        return ECFN_NEVER;
    case 2:
        return ECFN_LESSEQUAL;
    case 3:
        return ECFN_EQUAL;
    case 4:
        return ECFN_LESS;
    case 5:
        return ECFN_NOTEQUAL;
    case 6:
        return ECFN_GREATEREQUAL;
    case 7:
        return ECFN_GREATER;
    default:
        return ECFN_ALWAYS;
    }
}

} // namespace

// The copy shader's one constant: the size of the target it writes.
class CKeCopyTexShaderCallback final : public irr::video::IShaderConstantSetCallBack
{
public:
    void OnSetConstants(irr::video::IMaterialRendererServices* services,
                        irr::s32 userData) override;

    // copyTexture writes the size of the current target here before it draws. The shader divides
    // by it, so it must not be zero; hence the start value of 1.
    float resolution[2] = {1.f, 1.f};
};

void CKeCopyTexShaderCallback::OnSetConstants(irr::video::IMaterialRendererServices* services,
                                              irr::s32)
{
    // The count is in floats, so 2 fills the shader's float2. The name must match the one declared
    // in kCopyShader.
    services->setPixelShaderConstant("resolution", resolution, 2);
}

CKeRenderServices::CKeRenderServices(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                                     CKeEffectTechLookup* lookup, IKeSceneDrawList* drawList)
    : device_(device), driver_(device ? device->getVideoDriver() : nullptr), driverExt_(driverExt),
      lookup_(KeIrrPtr<CKeEffectTechLookup>::share(lookup)), drawList_(drawList),
      copyCallback_(KeIrrPtr<CKeCopyTexShaderCallback>::adopt(new CKeCopyTexShaderCallback()))
{
    // A null device ends here as well, since driver_ is then null. No camera and no copy shader
    // exist after that, and renderCubeMap refuses to run without the camera.
    if (!driver_ || !driverExt_)
        return;
    // Room for ten targets up front; setRenderTargets empties and refills this array on each call
    // with several targets, so up to that number it need not allocate again.
    targets_.reallocate(10);
    if (irr::scene::ISceneManager* scene = device_->getSceneManager())
    {
        // Not made active: it is the active camera only inside renderCubeMap.
        camera_ = KeIrrPtr<irr::scene::ICameraSceneNode>::share(
            scene->addCameraSceneNode(nullptr, {0, 0, 0}, {0, 0, 100}, -1, false));
        if (camera_)
        {
            camera_->setNearValue(0.1f);
            camera_->setFarValue(1000.f);
            camera_->setAspectRatio(1.f);
            // A quarter-turn field of view with an aspect ratio of 1 makes the six face views meet
            // exactly at their edges. A wider or narrower angle would overlap the faces or leave
            // gaps between them.
            camera_->setFOV(irr::core::PI / 2.f);
            // Held here and kept out of the scene graph, so scenes see only
            // their own nodes; an active camera needs no parent to render.
            camera_->remove();
        }
    }
    // The copy shader is a must on OpenGL alone. Other drivers count as succeeded without it, and
    // copyTexture then falls back to a 2D image.
    succeeded_ = driver_->getDriverType() != irr::video::EDT_OPENGL || buildCopyShader();
    if (!succeeded_)
        keLog(KE_LOG_ERROR, "CKeRenderServices failed to create copy texture shader");
}

CKeRenderServices::~CKeRenderServices()
{
    if (camera_)
    {
        // The scene manager may still have this camera active, for example if the services go away
        // during a face render. Clearing it keeps the scene from rendering on through a camera
        // nobody positions any more.
        irr::scene::ISceneManager* scene = camera_->getSceneManager();
        if (scene && scene->getActiveCamera() == camera_.get())
            scene->setActiveCamera(nullptr);
        camera_->remove();
    }
}

// Compiles both entry points from the one source text and registers them as a material type based
// on EMT_SOLID. copyMaterialType_ is written only after both stages have compiled, and a negative
// value there is what sends copyTexture to its 2D path.
bool CKeRenderServices::buildCopyShader()
{
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
    SKeHlslSource source;
    source.text = kCopyShader;
    source.entryPoint = "vs_main";
    source.stage = EKeShaderStage::Vertex;
    if (!driverExt_->compileShader(source, vertex, nullptr))
        return false;
    source.entryPoint = "ps_main";
    source.stage = EKeShaderStage::Pixel;
    if (!driverExt_->compileShader(source, pixel, nullptr))
        return false;
    copyMaterialType_ = driverExt_->addShaderMaterialFromTokens(
        vertex, pixel, irr::video::EMT_SOLID, copyCallback_.get(), 0);
    if (copyMaterialType_ < 0)
        return false;
    copyQuad_.material.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(copyMaterialType_);
    // Irrlicht turns bilinear filtering on for a new layer, so it has to be switched off here for
    // the copy to hand texels on unchanged.
    irr::video::SMaterialLayer& layer = copyQuad_.material.TextureLayer[0];
    layer.BilinearFilter = false;
    layer.TrilinearFilter = false;
    layer.TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    layer.TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
    return true;
}

// With a null list the node getters below return empty arrays instead of failing.
void CKeRenderServices::setSceneDrawList(IKeSceneDrawList* drawList)
{
    drawList_ = drawList;
}

// The factory is consulted only inside initRenderProbes, so it has to be set before that call;
// setting it later does not change a renderer already made.
void CKeRenderServices::setProbeRendererFactory(KeProbeRendererFactory factory)
{
    probeFactory_ = std::move(factory);
}

// Irrlicht's driver accepts only textures of its own driver type in a material or as a target, so
// a differing type marks a texture that must go through the extension. Null gives false and thus
// takes the Irrlicht route.
bool CKeRenderServices::isEngineTexture(ITexture* texture) const
{
    return texture && texture->getDriverType() != driver_->getDriverType();
}

bool CKeRenderServices::setRenderTargets(ITexture* const* textures, irr::u32 count, bool clearColor,
                                         bool clearDepth, irr::video::SColor color)
{
    if (!driverExt_)
        return false;
    // No textures, or a null first one, selects the back buffer, with the same clear flags applied
    // to it.
    if (count == 0 || !textures || !textures[0])
        return driverExt_->setRenderTarget(nullptr, clearColor, clearDepth, color);
    if (count == 1)
        return isEngineTexture(textures[0])
                   ? driverExt_->setRenderTargetLevel(textures[0], 0, 0, clearColor, color)
                   : driverExt_->setRenderTarget(textures[0], clearColor, clearDepth, color);
    // set_used(0) drops the entries but keeps the allocation made in the constructor.
    targets_.set_used(0);
    for (irr::u32 i = 0; i < count; ++i)
        targets_.push_back(irr::video::IRenderTarget(textures[i]));
    return driverExt_->setRenderTargets(targets_, clearColor, clearDepth, color);
}

// Looks for a depth buffer of exactly the texture's width and height. A null texture or a size
// without a match logs the error and gives null, so callers must be ready for that.
ITexture* CKeRenderServices::getSharedDepthStencil(ITexture* texture)
{
    if (texture)
        for (const auto& depth : sharedDepthStencils_)
            if (depth->getSize() == texture->getSize())
                return depth.get();
    keLog(KE_LOG_ERROR, "CKeRenderServices::getSharedDepthStencil requires Irrlicht 19B for "
                        "ECF_D24S8 support");
    return nullptr;
}

// Puts each texture on the layer of its index and returns a bit mask of the stages bound through
// the extension, which the caller must hand to unbindStages after drawing. An Irrlicht texture at
// index 0 and an engine texture at index 1 give 1 << 1 = 2. Null entries leave the material's
// layer as it was, and entries past MATERIAL_MAX_TEXTURES are not looked at.
irr::u32 CKeRenderServices::bindLayers(irr::video::SMaterial& material, ITexture* const* textures,
                                       irr::u32 count)
{
    irr::u32 stages = 0;
    for (irr::u32 i = 0; i < count && i < irr::video::MATERIAL_MAX_TEXTURES; ++i)
    {
        ITexture* texture = textures[i];
        if (!texture)
            continue;
        if (isEngineTexture(texture))
        {
            // The layer is emptied so that the material does not name a second texture for a stage
            // the extension fills. If the extension refuses the texture, the bit stays clear and
            // there is nothing to unbind later.
            material.TextureLayer[i].Texture = nullptr;
            if (driverExt_->setTexture(static_cast<int>(i), texture))
                stages |= 1u << i;
        }
        else
            material.TextureLayer[i].Texture = texture;
    }
    return stages;
}

// Shifts the mask right until it is zero, with i following the stage number: for mask 2, stage 0
// is passed over and stage 1 is released. A mask of 0 does nothing.
void CKeRenderServices::unbindStages(irr::u32 stages)
{
    for (int i = 0; stages; ++i, stages >>= 1)
        if (stages & 1)
            driverExt_->setTexture(i, nullptr);
}

// Common path of the effect quads: check the layers, fetch the pass's material, bind the textures,
// draw, release the stages. It draws into the current target and neither sets nor resets one. Both
// failing checks come before anything is bound, so a false result leaves no stage to clean up.
bool CKeRenderServices::drawPass(CKeEffect* effect, int technique, int pass,
                                 ITexture* const* textures, irr::u32 count)
{
    if (!effect || !driver_)
        return false;
    // Irrlicht's material holds four layers; the effect binds the others.
    for (irr::u32 i = irr::video::MATERIAL_MAX_TEXTURES; i < count; ++i)
        if (textures[i])
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::drawEffectQuad texture layer %u is past the "
                  "four a quad can take",
                  i);
            return false;
        }
    // Worked on as a copy, so the pass's settings and textures do not stay behind in the shared
    // quad and leak into the next draw.
    irr::video::SMaterial material = effectQuad_.material;
    if (!effect->getPassMaterial(technique, pass, material, true))
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::drawEffectQuad %s has no technique %d pass %d",
              effect->name().c_str(), technique, pass);
        return false;
    }
    SKePassUse use;
    use.effect = effect;
    use.technique = technique;
    use.pass = pass;
    const irr::u32 stages = bindLayers(material, textures, count);
    {
        // setMaterial and the draw both belong inside this scope, which ties the material to the
        // effect, technique and pass being drawn. The stages are released only after it has
        // closed.
        KePassUseScope scope(material, use);
        driver_->setMaterial(material);
        effectQuad_.draw(driver_);
    }
    unbindStages(stages);
    return true;
}

bool CKeRenderServices::drawEffectQuad(CKeEffect* effect, int technique, int pass,
                                       ITexture* texture)
{
    return drawPass(effect, technique, pass, &texture, 1);
}

bool CKeRenderServices::drawEffectQuadTextures(CKeEffect* effect, int technique, int pass,
                                               ITexture* const* textures, irr::u32 count)
{
    // A null array is passed on with a count of 0, so that drawPass and bindLayers do not index
    // into it.
    return drawPass(effect, technique, pass, textures, textures ? count : 0);
}

// Copies the texture over the whole current target, which the caller has set beforehand. Three
// ways are tried in turn: a 2D image if there is no copy shader, a direct copy by the extension,
// and last the shader quad, which also copes with a differing size or format.
bool CKeRenderServices::copyTexture(ITexture* texture)
{
    if (!texture || !driver_)
        return false;
    const auto size = driverExt_->getRenderTargetSize();
    if (copyMaterialType_ < 0)
    {
        // Without the copy shader (the null driver): a 2D image over the target.
        driver_->draw2DImage(texture, irr::core::recti(0, 0, size.Width, size.Height),
                             irr::core::recti({0, 0}, texture->getSize()));
        return true;
    }
    // A texture of the target's size and format goes across as stored.
    if (driverExt_->copyTextureToRenderTarget(texture))
        return true;
    // The size is the target's, not the texture's, because the shader turns target pixels into
    // texture coordinates. On a target 4 wide, pixel 3 reads (3 + 0.5) / 4 = 0.875, the centre of
    // the last of four texels.
    copyCallback_->resolution[0] = static_cast<float>(size.Width);
    copyCallback_->resolution[1] = static_cast<float>(size.Height);
    irr::video::SMaterial& material = copyQuad_.material;
    const irr::u32 stages = bindLayers(material, &texture, 1);
    // Filtering, even at texel centres, rounds float texels on some drivers.
    const bool engineTexture = stages != 0 && driverExt_->setTextureFiltering(texture, false);
    driver_->setMaterial(material);
    copyQuad_.draw(driver_);
    // The copy quad's material lives on between calls; without this it would keep pointing at a
    // texture its owner may delete.
    material.TextureLayer[0].Texture = nullptr;
    // Filtering was switched off on the texture itself, not on the material, so it has to be
    // switched on again for later draws that sample it.
    if (engineTexture)
        driverExt_->setTextureFiltering(texture, true);
    unbindStages(stages);
    return true;
}

// Sets up separate blending of the alpha channel and returns true if it did, in which case the
// caller must switch it off after drawing. Mode 0 picks by pass: 16 and 32 become mode 2, other
// passes mode 1, which leaves blending alone. An unknown mode is logged and changes nothing.
bool CKeRenderServices::enableSeparateAlpha(int separateAlpha, int renderPass)
{
    if (separateAlpha == 0)
        separateAlpha = renderPass == 16 || renderPass == 32 ? 2 : 1;
    switch (separateAlpha)
    {
    case 1:
        return false;
    case 2:
        driverExt_->enableSeparateAlphaBlend(true);
        driverExt_->setAlphaSourceBlend(EKeBlendFactor::Zero);
        // An all-zero blend colour makes the Constant factor below zero, so the source adds
        // nothing to the target's alpha.
        driverExt_->setBlendFactorColor(irr::video::SColor(0));
        driverExt_->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::Constant,
                                  EKeBlendFactor::OneMinusSrcAlpha);
        return true;
    case 3:
        // The target's alpha is multiplied by one minus the source alpha and nothing is added: 0.8
        // under a source of 0.25 becomes 0.8 * 0.75 = 0.6. Drawing several layers multiplies their
        // factors together.
        driverExt_->enableSeparateAlphaBlend(true);
        driverExt_->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::Zero,
                                  EKeBlendFactor::OneMinusSrcAlpha);
        return true;
    default:
        keLog(KE_LOG_ERROR,
              "CKeRenderServices::enableSeparateAlphaBlend  unsupported separate "
              "alpha = %d",
              separateAlpha);
        return false;
    }
}

// Switches the node's materials to the technique, hides the ones that lack it, renders the node
// and undoes both. Returns false, with nothing rendered, if no material could be switched;
// drawNodes counts a node as drawn by this result.
bool CKeRenderServices::drawNodeWithTechnique(irr::scene::ISceneNode* node, IKeSceneNodeExt& ext,
                                              int lookupIndex, int renderPass)
{
    // A material without the technique must not show in this pass: it gets
    // a type of the other kind, which the node's own render passes over.
    const irr::video::E_MATERIAL_TYPE hidden = renderPass == irr::scene::ESNRP_SOLID
                                                   ? irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL
                                                   : irr::video::EMT_SOLID;
    // Has to come before the first setTechniquePass, since restoreEffects below can only bring
    // back what was saved here.
    ext.saveEffects(savedEffects_);
    savedTypes_.clear();
    irr::u32 switched = 0;
    const irr::u32 count = node->getMaterialCount();
    for (irr::u32 i = 0; i < count; ++i)
    {
        // The extension may know fewer materials than the node has; those beyond its count have no
        // effect and end up hidden. The same happens to a material whose technique exists but
        // whose setTechniquePass fails.
        CKeEffect* effect = i < ext.getMaterialCount() ? ext.getEffect(i) : nullptr;
        const int technique = effect ? effect->getTechniqueForLookup(lookupIndex) : -1;
        if (technique >= 0 && ext.setTechniquePass(i, technique, 0))
        {
            ++switched;
            continue;
        }
        irr::video::SMaterial& material = node->getMaterial(i);
        // The index is stored with the type because only the hidden materials are listed. If
        // materials 0 and 2 were switched, the list holds just the entry for 1.
        savedTypes_.push_back({i, material.MaterialType});
        material.MaterialType = hidden;
    }
    if (switched > 0)
        renderNode(node, renderPass);
    // Runs even if nothing was rendered, because a node without a single switched material has by
    // then had all its types replaced.
    for (const SSavedType& saved : savedTypes_)
        node->getMaterial(saved.material).MaterialType = saved.type;
    ext.restoreEffects(savedEffects_);
    savedEffects_.clear();
    return switched > 0;
}

// Irrlicht 1.8 keeps the scene manager's current pass to itself and its
// mesh nodes draw only their solid materials outside drawAll. For the
// transparent passes the buffers of a mesh node are drawn here, picked by
// the pass as the node would pick them; other nodes draw themselves.
void CKeRenderServices::renderNode(irr::scene::ISceneNode* node, int renderPass)
{
    irr::scene::IMesh* mesh = renderPass == irr::scene::ESNRP_SOLID ? nullptr : keNodeMesh(node);
    if (!mesh)
    {
        node->render();
        return;
    }
    // A node's own render() would set its world transform; as that call is bypassed here, the
    // buffers would otherwise be drawn with the transform of whatever came before.
    driver_->setTransform(irr::video::ETS_WORLD, node->getAbsoluteTransformation());
    // Buffer i is drawn with material i, so the loop stops at the shorter of the two lists.
    const irr::u32 buffers = std::min(mesh->getMeshBufferCount(), node->getMaterialCount());
    for (irr::u32 i = 0; i < buffers; ++i)
    {
        const irr::video::SMaterial& material = node->getMaterial(i);
        const irr::video::IMaterialRenderer* renderer =
            driver_->getMaterialRenderer(material.MaterialType);
        // Skips the solid materials, including those drawNodeWithTechnique has set to EMT_SOLID to
        // hide them from a transparent pass.
        if (!renderer || !renderer->isTransparent())
            continue;
        driver_->setMaterial(material);
        driver_->drawMeshBuffer(mesh->getMeshBuffer(i));
    }
}

// Draws the nodes in list order, either with their current materials or with a named technique,
// under overrides that last for this call. Null entries are skipped. The result tells whether the
// services could draw at all; how many nodes were drawn goes to drawnCount, which may be null.
bool CKeRenderServices::drawNodes(const NodeArray& nodes, int renderPass, const char* technique,
                                  const SKeNodeOverrides& overrides, irr::u32 hideSet,
                                  irr::u32 showSet, int separateAlpha, irr::u32* drawnCount)
{
    if (drawnCount)
        *drawnCount = 0;
    if (!driver_ || !driverExt_)
        return false;
    // Kept apart from the index, since a name that the lookup does not know must draw nothing, not
    // fall back to the nodes' ordinary materials.
    const bool named = !isDefaultTechnique(technique);
    const int techniqueIndex = named && lookup_ ? lookup_->getTechniqueIndex(technique) : -1;

    irr::video::SOverrideMaterial& override = driver_->getOverrideMaterial();
    // A full copy, because the override material belongs to the driver and applies to everything
    // drawn through it. It is written back after the loop.
    const irr::video::SOverrideMaterial saved = override;
    override.EnableFlags = 0;
    if (overrides.depthTest != 0)
    {
        override.EnableFlags |= irr::video::EMF_ZBUFFER;
        override.Material.ZBuffer = depthTestOf(overrides.depthTest);
    }
    // Code 0 leaves the flag to each material, 1 forces it on and any other value forces it off. A
    // backFaceCulling of 2, for instance, enables the override with the value false, so both sides
    // of the nodes are drawn.
    const auto flag = [&](int code, irr::video::E_MATERIAL_FLAG which)
    {
        if (code == 0)
            return;
        override.EnableFlags |= which;
        override.Material.setFlag(which, code == 1);
    };
    flag(overrides.depthWrite, irr::video::EMF_ZWRITE_ENABLE);
    flag(overrides.backFaceCulling, irr::video::EMF_BACK_FACE_CULLING);
    flag(overrides.frontFaceCulling, irr::video::EMF_FRONT_FACE_CULLING);
    // Outside the scene manager's drawAll nobody switches it per pass.
    override.Enabled = override.EnableFlags != 0;
    const bool separate = enableSeparateAlpha(separateAlpha, renderPass);

    irr::u32 drawn = 0;
    for (irr::u32 i = 0; i < nodes.size(); ++i)
    {
        irr::scene::ISceneNode* node = nodes[i];
        if (!node)
            continue;
        IKeSceneNodeExt* ext = keFindNodeExt(node);
        if (ext)
        {
            const irr::u32 mask = ext->getSelectionMask();
            // A hit in hideSet wins over showSet, and a showSet of 0 lets everything else through.
            // With mask 6, a hideSet of 4 skips the node (6 & 4 = 4), and so does a showSet of 1
            // (6 & 1 = 0). Nodes without an extension have no mask and are not filtered.
            if ((mask & hideSet) != 0 || (showSet != 0 && (mask & showSet) == 0))
                continue;
        }
        if (named)
        {
            if (ext && techniqueIndex >= 0 &&
                drawNodeWithTechnique(node, *ext, techniqueIndex, renderPass))
                ++drawn;
            // A node that lacks the technique, or has no extension to switch it with, is left out
            // of a named pass altogether.
            continue;
        }
        renderNode(node, renderPass);
        ++drawn;
    }
    if (separate)
        driverExt_->enableSeparateAlphaBlend(false);
    override = saved;
    if (drawnCount)
        *drawnCount = drawn;
    return true;
}

// Only engine textures can be targeted by face and level. An Irrlicht texture is accepted for face
// 0 and level 0; for any other combination the result is false and the current target stays as it
// was.
bool CKeRenderServices::setTargetLevel(ITexture* texture, int face, int level, bool clear)
{
    if (isEngineTexture(texture))
        return driverExt_->setRenderTargetLevel(texture, face, level, clear, irr::video::SColor(0));
    return face == 0 && level == 0 &&
           driverExt_->setRenderTarget(texture, clear, false, irr::video::SColor(0));
}

void CKeRenderServices::setBackBuffer()
{
    driverExt_->setRenderTarget(nullptr, false, false, irr::video::SColor(0));
}

// Renders six views from the position through the services' own camera, straight into a spare cube
// if possible and otherwise by way of the scratch texture. The callback receives the scratch
// texture and the face number, and returning false ends the run.
bool CKeRenderServices::renderCubeMap(ITexture* cube, ITexture* scratch,
                                      const irr::core::vector3df& position,
                                      const KeFaceRender& render)
{
    if (!driverExt_ || !camera_ || !scratch || !render ||
        driverExt_->getTextureKind(cube) != EKeTextureKind::Cube)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderCubeMap needs a cube, a scratch texture "
                            "and a face renderer");
        return false;
    }
    irr::scene::ISceneManager* scene = camera_->getSceneManager();
    // Holds a reference to the caller's camera, so it stays alive while another one is active and
    // can be made active again at the end.
    KeIrrPtr<irr::scene::ICameraSceneNode> previous =
        KeIrrPtr<irr::scene::ICameraSceneNode>::share(scene->getActiveCamera());
    scene->setActiveCamera(camera_.get());
    camera_->setPosition(position);
    // setPosition changes only the relative position. The camera is not in the scene graph, so no
    // scene update would carry that over to the absolute position.
    camera_->updateAbsolutePosition();
    ITexture* faces = drawnCube(cube);
    // A successful redirect already covers face 0, which is why renderFacesInto starts its own
    // redirects at face 1. If there is no matching cube, or the redirect fails, each face is
    // copied instead.
    const bool ok = faces && driverExt_->redirectRenderTarget(scratch, faces, 0, 0)
                        ? renderFacesInto(faces, cube, scratch, position, render)
                        : renderFacesThroughCopies(cube, scratch, position, render);
    setBackBuffer();
    scene->setActiveCamera(previous.get());
    return ok;
}

void CKeRenderServices::aimAtFace(const irr::core::vector3df& position, int face)
{
    // The target is a point in the world, hence the added position: from (5, 0, 0), face 1 looks
    // at (-5, 0, 0).
    camera_->setTarget(position + kFaceViews[size_t(face)].direction);
    camera_->setUpVector(kFaceViews[size_t(face)].up);
}

// The faces are drawn straight into a cube of the services' own through the
// scratch target's framebuffer (its depth buffer included), and that cube
// then trades images with the caller's: nothing is copied, so nothing waits
// for the drawing to finish, and whatever samples the caller's cube
// meanwhile never reads a face being drawn. Face 0 is already redirected.
bool CKeRenderServices::renderFacesInto(ITexture* faces, ITexture* cube, ITexture* scratch,
                                        const irr::core::vector3df& position,
                                        const KeFaceRender& render)
{
    // Counts the finished faces and is needed after the loop. If the callback fails on face 3, it
    // stays at 3 and faces 0 to 2 are copied below.
    int drawn = 0;
    for (; drawn < 6; ++drawn)
    {
        aimAtFace(position, drawn);
        if ((drawn > 0 && !driverExt_->redirectRenderTarget(scratch, faces, drawn, 0)) ||
            !render(scratch, drawn))
            break;
    }
    // Comes before the exchange and on failure too, so that the scratch texture draws into its own
    // image again and no longer into the spare cube.
    driverExt_->redirectRenderTarget(scratch, nullptr, 0, 0);
    // The exchange replaces the caller's whole image, so it is tried only with six finished faces.
    // If it is refused, the copy loop below handles all six.
    if (drawn == 6 && driverExt_->exchangeTextureImages(cube, faces))
        return true;
    // The faces drawn before a failing one are still written.
    for (int face = 0; face < drawn; ++face)
        driverExt_->copyTextureToLevel(faces, cube, face, 0);
    return drawn == 6;
}

bool CKeRenderServices::renderFacesThroughCopies(ITexture* cube, ITexture* scratch,
                                                 const irr::core::vector3df& position,
                                                 const KeFaceRender& render)
{
    bool ok = true;
    for (int face = 0; face < 6 && ok; ++face)
    {
        aimAtFace(position, face);
        // The order matters: the callback fills the scratch texture, then the cube's face becomes
        // the target, and copyTexture draws into that current target. A failure at any step ends
        // the loop, and faces already copied stay in the cube.
        ok = render(scratch, face) && setTargetLevel(cube, face, 0, false) && copyTexture(scratch);
    }
    return ok;
}

// A one-level cube of the caller's size and format, kept for the next cube
// map; null for a cube the services cannot match.
ITexture* CKeRenderServices::drawnCube(ITexture* cube)
{
    // The exchange trades complete images, and the spare cube has a single level, so a cube with
    // mips would lose its lower levels.
    if (!cube || driverExt_->getMipLevelCount(cube) != 1)
        return nullptr;
    return drawnCubes_.get(
        cube->getSize(), cube->getColorFormat(),
        [this](irr::core::dimension2du size, irr::video::ECOLOR_FORMAT format)
        {
            // The number of cubes kept so far makes the name distinct from those of the cubes made
            // earlier for another size or format.
            const std::string name = "KeDrawnCube#" + std::to_string(drawnCubes_.size());
            return driverExt_->addTexture(name.c_str(), EKeTextureKind::Cube, size, 1, format, 1);
        });
}

// Clears level 0 of the six faces to a colour of zero, stopping at the first face that cannot be a
// target. Once there is a driver extension, the back buffer is set again even if nothing was
// cleared.
bool CKeRenderServices::clearCubeRenderTarget(ITexture* cube)
{
    bool ok = driverExt_ && driverExt_->getTextureKind(cube) == EKeTextureKind::Cube;
    for (int face = 0; face < 6 && ok; ++face)
        ok = setTargetLevel(cube, face, 0, true);
    if (driverExt_)
        setBackBuffer();
    return ok;
}

bool CKeRenderServices::copyCubeMapToLatLong(ITexture* target, ITexture* cube)
{
    if (!cubeToLatLong_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::copyCubeMapToLatLong EffectCubeMapToLatLong is "
                            "not initialized");
        return false;
    }
    if (!setTargetLevel(target, 0, 0, false))
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::copyCubeMapToLatLong cannot draw into the target");
        setBackBuffer();
        return false;
    }
    // The first pass of the effect's first technique does the conversion, with the cube on layer
    // 0; the filter effects get their source on layer 1 instead.
    const bool ok = drawEffectQuad(cubeToLatLong_.get(), 0, 0, cube);
    setBackBuffer();
    return ok;
}

bool CKeRenderServices::renderReflectionMapFiltered(ITexture* target, ITexture* source,
                                                    bool withScene)
{
    // The source's kind picks the filter, not the target's. Without an extension the kind is
    // empty, neither branch is taken, and the two methods below are not reached with a null
    // driverExt_.
    const auto kind = driverExt_ ? driverExt_->getTextureKind(source) : std::nullopt;
    if (kind == EKeTextureKind::Cube)
        return renderReflectionMapFilteredCube(target, source, withScene);
    if (kind == EKeTextureKind::Texture2D)
        return renderReflectionMapFilteredLatLong(target, source, withScene);
    return false;
}

// The level is drawn in place: the engine's textures take a level as render
// target, so nothing is read back. faces is 1 for a 2D target, 6 for a cube.
bool CKeRenderServices::filterLevel(CKeEffect* effect, const char* what, ITexture* target,
                                    ITexture* source, int targetLevel, float mipLevel, int faces,
                                    bool withScene)
{
    // The filter effects read their source from layer 1. Layer 0 stays null, so bindLayers leaves
    // it as the pass's material has it.
    ITexture* layers[2] = {nullptr, source};
    for (int face = 0; face < faces; ++face)
    {
        if (!setTargetLevel(target, face, targetLevel, false))
        {
            keLog(KE_LOG_ERROR, "CKeRenderServices::%s Failed to lock dst mip=%d face=%d", what,
                  targetLevel, face);
            return false;
        }
        if (withScene && !driverExt_->beginScene())
        {
            keLog(KE_LOG_ERROR, "CKeRenderServices::%s Failed to beginScene", what);
            return false;
        }
        // Both values are set anew for each face, before the draw that reads them. targetLevel
        // says where to draw and MipLevel what the effect computes; they differ for the seamless
        // filter, which draws into level 0 whatever the mip.
        effect->setFloatByName("MipLevel", mipLevel);
        effect->setFloatByName("Face", static_cast<float>(face));
        const bool drawn = drawPass(effect, 0, 0, layers, 2);
        // Ends the scene before the result is looked at, so a failed draw does not leave it open.
        if (withScene)
            driverExt_->endScene();
        if (!drawn)
            return false;
    }
    return true;
}

bool CKeRenderServices::renderReflectionMapFilteredLatLong(ITexture* target, ITexture* source,
                                                           bool withScene)
{
    if (!filterLatLong_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderReflectionMapFilteredLatLong "
                            "EffectReflectionMapFilterLatLong is not initialized");
        return false;
    }
    const int levels = driverExt_->getMipLevelCount(target);
    // A level count of 0 or less makes the whole call fail instead of passing as an empty success.
    bool ok = levels > 0;
    for (int level = 0; level < levels && ok; ++level)
        ok = filterLevel(filterLatLong_.get(), "renderReflectionMapFilteredLatLong", target, source,
                         level, static_cast<float>(level), 1, withScene);
    setBackBuffer();
    return ok;
}

bool CKeRenderServices::renderReflectionMapFilteredCube(ITexture* target, ITexture* source,
                                                        bool withScene)
{
    if (!filterCube_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderReflectionMapFilteredCube "
                            "EffectReflectionMapFilterCube is not initialized");
        return false;
    }
    const int levels = driverExt_->getMipLevelCount(target);
    bool ok = levels > 0 && driverExt_->getTextureKind(target) == EKeTextureKind::Cube;
    // One quad per face and level, each read from the original source and not from the level
    // above: a target with 3 levels takes 3 * 6 = 18 quads.
    for (int level = 0; level < levels && ok; ++level)
        ok = filterLevel(filterCube_.get(), "renderReflectionMapFilteredCube", target, source,
                         level, static_cast<float>(level), 6, withScene);
    setBackBuffer();
    return ok;
}

bool CKeRenderServices::renderReflectionMapSeamlessCubeMip(ITexture* target, ITexture* source,
                                                           int level, bool withScene)
{
    if (!filterSeamless_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderReflectionMapSeamlessCubeMip "
                            "EffectReflectionMapSeamlessCubeMip is not initialized");
        return false;
    }
    // Draws into level 0 although MipLevel carries the requested level, because
    // renderReflectionMapSeamlessCube passes a temporary cube that has one level only.
    const bool ok = driverExt_->getTextureKind(target) == EKeTextureKind::Cube &&
                    filterLevel(filterSeamless_.get(), "renderReflectionMapSeamlessCubeMip", target,
                                source, 0, static_cast<float>(level), 6, withScene);
    setBackBuffer();
    return ok;
}

// Builds the mip chain step by step: level 0 is filtered from the source, and each later level
// from the temporary cube of the level before. Each result is then copied into the target's
// matching mip. The temporaries are removed on success and on failure alike.
bool CKeRenderServices::renderReflectionMapSeamlessCube(ITexture* target, ITexture* source,
                                                        bool withScene)
{
    if (!filterSeamless_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderReflectionMapSeamlessCube "
                            "EffectReflectionMapSeamlessCubeMip is not initialized");
        return false;
    }
    if (driverExt_->getTextureKind(target) != EKeTextureKind::Cube)
        return false;
    const int levels = driverExt_->getMipLevelCount(target);
    // Follows the size of the target's mips, halving with the fraction dropped and never below 1:
    // 5, 2, 1. copyTextureCubeToMip rejects a cube whose size differs from the mip it is meant
    // for.
    irr::u32 side = target->getSize().Width;
    ITexture* previous = nullptr;
    bool ok = true;
    // Two levels live at once (the one read, the one written), so each
    // temporary cube gets a name of its own.
    for (int level = 0; level < levels && ok; ++level)
    {
        const irr::io::path name = irr::io::path("KeSeamlessFilter#") + irr::io::path(level);
        ITexture* current = driverExt_->addTexture(name, EKeTextureKind::Cube, {side, side}, 1,
                                                   target->getColorFormat(), 1);
        if (!current)
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::renderReflectionMapSeamlessCube Failed to create texture "
                  "mip %d",
                  level);
            ok = false;
            break;
        }
        // The call sets the back buffer before it returns, so the temporary cube is no longer the
        // render target when its faces are locked for the copy.
        if (!renderReflectionMapSeamlessCubeMip(current, previous ? previous : source, level,
                                                withScene))
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::renderReflectionMapSeamlessCube render mip %d failed", level);
            ok = false;
        }
        else if (!copyTextureCubeToMip(target, current, level))
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::renderReflectionMapSeamlessCube failed to copy mip %d",
                  level);
            ok = false;
        }
        // The older cube may go only now, since the level just drawn was sampling it. If a texture
        // could not be created, the loop has already been left and the removal after it takes care
        // of this one.
        if (previous)
            driverExt_->removeTexture(previous);
        previous = current;
        side = std::max(side / 2, 1u);
    }
    if (previous)
        driverExt_->removeTexture(previous);
    setBackBuffer();
    return ok;
}

// Copies level 0 of the source's six faces into the given level of the target through locked
// memory. It stops at the first failure, and the faces copied before that stay in the target.
bool CKeRenderServices::copyTextureCubeToMip(ITexture* target, ITexture* source, int level)
{
    if (!driverExt_)
        return false;
    for (int face = 0; face < 6; ++face)
    {
        SKeLockedRect to;
        SKeTextureLock* dst =
            driverExt_->lockTextureCube(target, EKeLockMode::ReadWrite, level, face, to);
        if (!dst)
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::copyTextureCubeToMip Failed to lock dst mip=%d face=%d",
                  level, face);
            return false;
        }
        SKeLockedRect from;
        SKeTextureLock* src =
            driverExt_->lockTextureCube(source, EKeLockMode::ReadOnly, 0, face, from);
        if (!src)
        {
            // The target's face is already locked at this point and must be released before
            // leaving.
            driverExt_->unlockTexture(dst);
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::copyTextureCubeToMip Failed to lock src face=%d", face);
            return false;
        }
        // The copy moves the face as one block, padding included, so equal width and height are
        // not enough: the pitch has to agree as well. With a pitch of 256 and 16 rows it moves
        // 4096 bytes.
        const bool same =
            from.pitch == to.pitch && from.width == to.width && from.height == to.height;
        if (same)
            std::memcpy(to.bits, from.bits, size_t{to.pitch} * to.height);
        // Both locks are released before the size check can return, so a mismatch leaves nothing
        // locked.
        driverExt_->unlockTexture(src);
        driverExt_->unlockTexture(dst);
        if (!same)
        {
            keLog(KE_LOG_ERROR,
                  "CKeRenderServices::copyTextureCubeToMip not same dimension on mip=%d, face=%d",
                  level, face);
            return false;
        }
    }
    return true;
}

// Draws one quad over level 0 of the target, with the texture on layer 0 of the harmonics effect,
// and returns to the back buffer whether or not the draw succeeded.
bool CKeRenderServices::renderSphericalHarmonicsProbes(ITexture* target, ITexture* texture)
{
    if (!harmonics_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderSphericalHarmonicsProbes "
                            "EffectSphericalHarmonicsProbes is not initialized");
        return false;
    }
    if (!setTargetLevel(target, 0, 0, false))
    {
        setBackBuffer();
        return false;
    }
    const bool ok = drawEffectQuad(harmonics_.get(), 0, 0, texture);
    setBackBuffer();
    return ok;
}

bool CKeRenderServices::renderProbes(ITexture* atlas, ITexture* scratch, ITexture* positions,
                                     const KeFaceRender& render)
{
    if (!probes_)
    {
        // Loaded effects without a renderer mean that initRenderProbes ran with no factory set.
        // That is reported as not available, as opposed to not initialized.
        if (!probeEffects_.empty())
            return keNotAvailable("Probe rendering"), false;
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderProbes not initialized");
        return false;
    }
    // Fetched anew on each call, so the probes see the nodes the draw list reports as visible at
    // this moment; without a draw list the array is empty.
    NodeArray nodes;
    getVisibleNodes(nodes);
    return probes_->renderProbes(atlas, scratch, positions, render, nodes);
}

bool CKeRenderServices::renderProbesUV(ITexture* atlas, ITexture* scratch, ITexture* positions)
{
    if (!probes_)
    {
        if (!probeEffects_.empty())
            return keNotAvailable("Probe rendering"), false;
        keLog(KE_LOG_ERROR, "CKeRenderServices::renderProbesUV not initialized");
        return false;
    }
    NodeArray nodes;
    getVisibleNodes(nodes);
    return probes_->renderProbesUV(atlas, scratch, positions, nodes);
}

// Makes the probe renderer from the factory or, if none is set, just loads the two effects and
// still reports success; the render calls then answer that probes are not available. It works
// once: after a success, further calls are refused, while after a failure it may be tried again.
bool CKeRenderServices::initRenderProbes(CKeEffectManager* effects, const char* copyFile,
                                         const char* textureSpaceFile)
{
    if (probes_ || !probeEffects_.empty())
    {
        keLog(KE_LOG_ERROR, "CKeRenderServices::initRenderProbes already initialized");
        return false;
    }
    if (!probeFactory_)
    {
        for (const char* file : {copyFile, textureSpaceFile})
        {
            KeIrrPtr<CKeEffect> effect =
                effects && file ? effects->createEffect(file, nullptr) : KeIrrPtr<CKeEffect>();
            if (!effect)
            {
                keLog(KE_LOG_ERROR, "CKeRenderProbes failed to load %s", file ? file : "");
                // Drops the first effect if the second fails to load. A leftover entry would make
                // the next attempt look already initialized.
                probeEffects_.clear();
                return false;
            }
            probeEffects_.push_back(std::move(effect));
        }
        return true;
    }
    KeIrrPtr<IKeProbeRenderer> probes = probeFactory_();
    if (!probes || !probes->init(effects, copyFile, textureSpaceFile))
        return false;
    // Stored only after init has succeeded, since a non-null probes_ is what the render calls take
    // as ready.
    probes_ = std::move(probes);
    return true;
}

// The array is emptied even without a draw list, so a reused one does not keep the nodes of an
// earlier call. The getters that follow work the same way.
void CKeRenderServices::getLightList(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getLights(out);
}

void CKeRenderServices::getSolidList(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getSolidNodes(out);
}

void CKeRenderServices::getTransparentList(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getTransparentNodes(out);
}

void CKeRenderServices::getTransparentEffectList(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getTransparentEffectNodes(out);
}

void CKeRenderServices::getVisibleNodes(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getVisibleNodes(out);
}

void CKeRenderServices::getShadowCasters(NodeArray& out)
{
    out.set_used(0);
    if (drawList_)
        drawList_->getShadowCasters(out);
}

// out is emptied before nodes is read, so the two must be different arrays.
void CKeRenderServices::filterShadowCasters(NodeArray& out, const NodeArray& nodes)
{
    out.set_used(0);
    if (drawList_)
        drawList_->filterShadowCasters(out, nodes);
}

// Takes a box in world coordinates, hence the identity transform, and draws its edges in white
// into the current target. Lighting is off so that the lines keep that colour in any scene.
void CKeRenderServices::drawBox(const irr::core::aabbox3df& box)
{
    if (!driver_)
        return;
    driver_->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    irr::video::SMaterial material;
    material.Lighting = false;
    driver_->setMaterial(material);
    driver_->draw3DBox(box, irr::video::SColor(255, 255, 255, 255));
}

// Spot and directional lights show the box of the view their shadow map is
// drawn with; a point light, which has none, the cube its radius reaches.
void CKeRenderServices::drawLightFrustumBox(irr::scene::ISceneNode* node)
{
    // Nodes that are not lights are silently ignored, so any node may be passed in.
    auto* light = dynamic_cast<irr::scene::ILightSceneNode*>(node);
    if (!light)
        return;
    const irr::scene::ICameraSceneNode* camera =
        device_ ? device_->getSceneManager()->getActiveCamera() : nullptr;
    if (const std::optional<SKeLightView> view = keLightShadowView(light, camera))
    {
        // Irrlicht applies the right-hand matrix first, so world points go through the view and
        // then the projection, and the frustum taken from the product lies in world space. What is
        // drawn is the axis-aligned box around it, which is larger than the frustum itself.
        drawBox(irr::scene::SViewFrustum(view->projection * view->view).getBoundingBox());
        return;
    }
    const SKeLightValues values = keLightValues(light);
    // The lower limit keeps a light with zero radius from collapsing the box to a point. A radius
    // of 5 at (0, 10, 0) gives the box from (-5, 5, -5) to (5, 15, 5).
    const float radius = std::max(values.radius, 0.001f);
    drawBox({values.position - irr::core::vector3df(radius),
             values.position + irr::core::vector3df(radius)});
}

// Has to be set before copyCubeMapToLatLong, which refuses to draw without it.
void CKeRenderServices::setEffectCubeMapToLatLong(CKeEffect* effect)
{
    cubeToLatLong_ = KeIrrPtr<CKeEffect>::share(effect);
}

// The first two serve renderReflectionMapFiltered, for 2D and cube sources respectively; the third
// serves the seamless cube methods. Each is checked separately, so a missing one disables only its
// own path.
void CKeRenderServices::setEffectsReflectionMapFilter(CKeEffect* latLong, CKeEffect* cube,
                                                      CKeEffect* seamless)
{
    filterLatLong_ = KeIrrPtr<CKeEffect>::share(latLong);
    filterCube_ = KeIrrPtr<CKeEffect>::share(cube);
    filterSeamless_ = KeIrrPtr<CKeEffect>::share(seamless);
}

// renderSphericalHarmonicsProbes fails until an effect has been set here.
void CKeRenderServices::setEffectSphericalHarmonicsProbes(CKeEffect* effect)
{
    harmonics_ = KeIrrPtr<CKeEffect>::share(effect);
}
