// The render services over one device and its driver extension. Engine
// textures (cube maps, float and manual-mip textures of the extension) are
// drawn into level by level through the extension, so the filters write
// each level in place rather than through a read-back.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectTechLookup.h"
#include "render/CKeScreenQuad.h"
#include "render/IKeRenderServices.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeRenderTargetCache.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <functional>
#include <irrlicht/ICameraSceneNode.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/SMaterial.h>
#include <vector>

class CKeCopyTexShaderCallback;

using KeProbeRendererFactory = std::function<KeIrrPtr<IKeProbeRenderer>()>;

class CKeRenderServices final : public IKeRenderServices
{
public:
    // Builds the copy shader when the driver has an extension that makes
    // shader materials; succeeded() says whether it could.
    CKeRenderServices(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                      CKeEffectTechLookup* lookup, IKeSceneDrawList* drawList = nullptr);
    ~CKeRenderServices() override;

    bool succeeded() const { return succeeded_; }
    // The lists come from the draw list once there is one.
    void setSceneDrawList(IKeSceneDrawList* drawList);
    // Makes the probe renderer initRenderProbes sets up.
    void setProbeRendererFactory(KeProbeRendererFactory factory);

    bool setRenderTargets(irr::video::ITexture* const* textures, irr::u32 count, bool clearColor,
                          bool clearDepth, irr::video::SColor color) override;
    irr::video::ITexture* getSharedDepthStencil(irr::video::ITexture* texture) override;
    bool drawEffectQuad(CKeEffect* effect, int technique, int pass,
                        irr::video::ITexture* texture) override;
    bool drawEffectQuadTextures(CKeEffect* effect, int technique, int pass,
                                irr::video::ITexture* const* textures, irr::u32 count) override;
    bool copyTexture(irr::video::ITexture* texture) override;
    bool drawNodes(const NodeArray& nodes, int renderPass, const char* technique,
                   const SKeNodeOverrides& overrides, irr::u32 hideSet, irr::u32 showSet,
                   int separateAlpha, irr::u32* drawnCount) override;
    bool renderCubeMap(irr::video::ITexture* cube, irr::video::ITexture* scratch,
                       const irr::core::vector3df& position, const KeFaceRender& render) override;
    bool clearCubeRenderTarget(irr::video::ITexture* cube) override;
    bool copyCubeMapToLatLong(irr::video::ITexture* target, irr::video::ITexture* cube) override;
    bool renderReflectionMapFiltered(irr::video::ITexture* target, irr::video::ITexture* source,
                                     bool withScene) override;
    bool renderReflectionMapFilteredLatLong(irr::video::ITexture* target,
                                            irr::video::ITexture* source, bool withScene) override;
    bool renderReflectionMapFilteredCube(irr::video::ITexture* target, irr::video::ITexture* source,
                                         bool withScene) override;
    bool renderReflectionMapSeamlessCube(irr::video::ITexture* target, irr::video::ITexture* source,
                                         bool withScene) override;
    bool renderProbes(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                      irr::video::ITexture* positions, const KeFaceRender& render) override;
    bool renderProbesUV(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                        irr::video::ITexture* positions) override;
    bool renderSphericalHarmonicsProbes(irr::video::ITexture* target,
                                        irr::video::ITexture* texture) override;
    void getLightList(NodeArray& out) override;
    void getSolidList(NodeArray& out) override;
    void getTransparentList(NodeArray& out) override;
    void getTransparentEffectList(NodeArray& out) override;
    void getVisibleNodes(NodeArray& out) override;
    void getShadowCasters(NodeArray& out) override;
    void filterShadowCasters(NodeArray& out, const NodeArray& nodes) override;
    bool copyTextureCubeToMip(irr::video::ITexture* target, irr::video::ITexture* source,
                              int level) override;
    bool renderReflectionMapSeamlessCubeMip(irr::video::ITexture* target,
                                            irr::video::ITexture* source, int level,
                                            bool withScene) override;
    bool initRenderProbes(CKeEffectManager* effects, const char* copyFile,
                          const char* textureSpaceFile) override;
    void drawBox(const irr::core::aabbox3df& box) override;
    void drawLightFrustumBox(irr::scene::ISceneNode* light) override;
    void setEffectCubeMapToLatLong(CKeEffect* effect) override;
    void setEffectsReflectionMapFilter(CKeEffect* latLong, CKeEffect* cube,
                                       CKeEffect* seamless) override;
    void setEffectSphericalHarmonicsProbes(CKeEffect* effect) override;

    // The copy shader's material type, -1 without one.
    int copyMaterialType() const { return copyMaterialType_; }

private:
    bool buildCopyShader();
    // Puts textures into the quad's layers (Irrlicht's own) or onto the
    // extension's sampler stages (engine textures); returns the stages to
    // free after the draw.
    irr::u32 bindLayers(irr::video::SMaterial& material, irr::video::ITexture* const* textures,
                        irr::u32 count);
    void unbindStages(irr::u32 stages);
    bool drawPass(CKeEffect* effect, int technique, int pass, irr::video::ITexture* const* textures,
                  irr::u32 count);
    bool isEngineTexture(irr::video::ITexture* texture) const;
    bool setTargetLevel(irr::video::ITexture* texture, int face, int level, bool clear);
    void aimAtFace(const irr::core::vector3df& position, int face);
    bool renderFacesInto(irr::video::ITexture* faces, irr::video::ITexture* cube,
                         irr::video::ITexture* scratch, const irr::core::vector3df& position,
                         const KeFaceRender& render);
    bool renderFacesThroughCopies(irr::video::ITexture* cube, irr::video::ITexture* scratch,
                                  const irr::core::vector3df& position, const KeFaceRender& render);
    irr::video::ITexture* drawnCube(irr::video::ITexture* cube);
    void setBackBuffer();
    // Draws the filter into each face (or the one 2D image) of one level.
    bool filterLevel(CKeEffect* effect, const char* what, irr::video::ITexture* target,
                     irr::video::ITexture* source, int targetLevel, float mipLevel, int faces,
                     bool withScene);
    bool enableSeparateAlpha(int separateAlpha, int renderPass);
    // Draws the node's materials that have the technique; false (nothing
    // drawn) when none has it. Every material is as before afterwards.
    bool drawNodeWithTechnique(irr::scene::ISceneNode* node, IKeSceneNodeExt& ext, int lookupIndex,
                               int renderPass);
    void renderNode(irr::scene::ISceneNode* node, int renderPass);

    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeEffectTechLookup> lookup_;
    IKeSceneDrawList* drawList_;
    CKeScreenQuad effectQuad_;
    CKeScreenQuad copyQuad_;
    KeIrrPtr<CKeCopyTexShaderCallback> copyCallback_;
    int copyMaterialType_ = -1;
    KeIrrPtr<irr::scene::ICameraSceneNode> camera_;
    irr::core::array<irr::video::IRenderTarget> targets_;
    KeIrrPtr<CKeEffect> cubeToLatLong_;
    KeIrrPtr<CKeEffect> filterLatLong_;
    KeIrrPtr<CKeEffect> filterCube_;
    KeIrrPtr<CKeEffect> filterSeamless_;
    KeIrrPtr<CKeEffect> harmonics_;
    KeProbeRendererFactory probeFactory_;
    KeIrrPtr<IKeProbeRenderer> probes_;
    // Without a probe renderer the probe effects are still loaded and kept,
    // so a missing or broken file fails the start-up as it should.
    std::vector<KeIrrPtr<CKeEffect>> probeEffects_;
    std::vector<KeIrrPtr<irr::video::ITexture>> sharedDepthStencils_;
    // Kept between node draws so that drawing a list allocates nothing.
    struct SSavedType
    {
        irr::u32 material;
        irr::video::E_MATERIAL_TYPE type;
    };
    std::vector<SKeNodeExtSavedEffect> savedEffects_;
    // The cubes faces are drawn into, by size and format.
    KeRenderTargetCache drawnCubes_;
    std::vector<SSavedType> savedTypes_;
    bool succeeded_ = false;
};
