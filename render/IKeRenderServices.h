// The toolbox the renderers, cube maps and probes share: render targets,
// full-screen effect passes, exact texture copies, node lists drawn with a
// technique and overrides, cube maps rendered from a point and turned into
// latitude-longitude maps, pre-filtered reflection maps, probes, and the
// sorted lists of the frame. Every operation that can fail answers false (or
// null) and says why in the log; temporary targets are gone again and the
// back buffer is the render target again when it returns.
#pragma once

#include "render/IKeReflectionMapFilter.h"
#include "render/IKeSceneDrawList.h"

#include <functional>
#include <irrlicht/ISceneNode.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/SColor.h>
#include <irrlicht/vector3d.h>

class CKeEffect;
class CKeEffectManager;

// Renders the scene into `scratch` for one cube face (0 +X, 1 -X, 2 +Y,
// 3 -Y, 4 +Z, 5 -Z) with the camera already placed; false stops the caller.
using KeFaceRender = std::function<bool(irr::video::ITexture* scratch, int face)>;

// Material overrides of a node-list draw, as render command files give them:
// depth test 0 none, 1 never, 2 less-equal, 3 equal, 4 less, 5 not-equal,
// 6 greater-equal, 7 greater, other values always; depth write and culling
// 0 no override, 1 on, other values off.
struct SKeNodeOverrides
{
    int depthTest = 0;
    int depthWrite = 0;
    int backFaceCulling = 0;
    int frontFaceCulling = 0;
};

// The probe renderer the services forward to; the probe sets supply it.
class IKeProbeRenderer : public irr::IReferenceCounted
{
public:
    ~IKeProbeRenderer() override = default;

    virtual bool init(CKeEffectManager* effects, const char* copyFile,
                      const char* textureSpaceFile) = 0;
    virtual bool renderProbes(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                              irr::video::ITexture* positions, const KeFaceRender& render,
                              const IKeSceneDrawList::NodeArray& nodes) = 0;
    virtual bool renderProbesUV(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                                irr::video::ITexture* positions,
                                const IKeSceneDrawList::NodeArray& nodes) = 0;
};

class IKeRenderServices : public IKeReflectionMapFilter
{
public:
    using NodeArray = IKeSceneDrawList::NodeArray;

    ~IKeRenderServices() override = default;

    // count 0 or a null first texture: the back buffer; otherwise all of
    // them as multiple targets with Irrlicht's default blend settings.
    virtual bool setRenderTargets(irr::video::ITexture* const* textures, irr::u32 count,
                                  bool clearColor, bool clearDepth, irr::video::SColor color) = 0;
    virtual irr::video::ITexture* getSharedDepthStencil(irr::video::ITexture* texture) = 0;
    // One full-screen quad with the pass; a non-null texture goes to layer 0
    // (or to layer i from the array). Engine textures (cube, volume, float)
    // are bound through the driver extension.
    virtual bool drawEffectQuad(CKeEffect* effect, int technique, int pass,
                                irr::video::ITexture* texture) = 0;
    virtual bool drawEffectQuadTextures(CKeEffect* effect, int technique, int pass,
                                        irr::video::ITexture* const* textures, irr::u32 count) = 0;
    // Copies the texture into the current render target texel for texel
    // (stretched when the sizes differ).
    virtual bool copyTexture(irr::video::ITexture* texture) = 0;
    // Draws the nodes for the pass code (8 solid, 16 transparent, 32
    // transparent effect) with a technique (null or "Default": the effects'
    // own), the overrides and the selection sets; separateAlpha as render
    // command files give it. drawnCount (may be null) receives the nodes drawn.
    virtual bool drawNodes(const NodeArray& nodes, int renderPass, const char* technique,
                           const SKeNodeOverrides& overrides, irr::u32 hideSet, irr::u32 showSet,
                           int separateAlpha, irr::u32* drawnCount) = 0;
    // Six faces from a point: the callback renders each face into scratch,
    // whose image ends up in that face of cube (scratch is a render target
    // of the cube's size and format).
    virtual bool renderCubeMap(irr::video::ITexture* cube, irr::video::ITexture* scratch,
                               const irr::core::vector3df& position,
                               const KeFaceRender& render) = 0;
    virtual bool clearCubeRenderTarget(irr::video::ITexture* cube) = 0;
    virtual bool copyCubeMapToLatLong(irr::video::ITexture* target, irr::video::ITexture* cube) = 0;
    // A cube source fills a cube target, a 2D source a lat-long target.
    virtual bool renderReflectionMapFiltered(irr::video::ITexture* target,
                                             irr::video::ITexture* source, bool withScene) = 0;
    // Each level is filtered from the level above, so the blur builds up.
    virtual bool renderReflectionMapSeamlessCube(irr::video::ITexture* target,
                                                 irr::video::ITexture* source, bool withScene) = 0;
    virtual bool renderProbes(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                              irr::video::ITexture* positions, const KeFaceRender& render) = 0;
    virtual bool renderProbesUV(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                                irr::video::ITexture* positions) = 0;
    virtual bool renderSphericalHarmonicsProbes(irr::video::ITexture* target,
                                                irr::video::ITexture* texture) = 0;

    // The frame's lists, valid after the draw list collected the scene.
    virtual void getLightList(NodeArray& out) = 0;
    virtual void getSolidList(NodeArray& out) = 0;
    virtual void getTransparentList(NodeArray& out) = 0;
    virtual void getTransparentEffectList(NodeArray& out) = 0;
    virtual void getVisibleNodes(NodeArray& out) = 0;
    virtual void getShadowCasters(NodeArray& out) = 0;
    virtual void filterShadowCasters(NodeArray& out, const NodeArray& nodes) = 0;

    // Level 0 of each face of source into `level` of target; sizes and
    // pitches must match.
    virtual bool copyTextureCubeToMip(irr::video::ITexture* target, irr::video::ITexture* source,
                                      int level) = 0;
    virtual bool renderReflectionMapSeamlessCubeMip(irr::video::ITexture* target,
                                                    irr::video::ITexture* source, int level,
                                                    bool withScene) = 0;
    virtual bool initRenderProbes(CKeEffectManager* effects, const char* copyFile,
                                  const char* textureSpaceFile) = 0;

    // Debug drawing: a box's edges in white; a light's view-frustum box.
    virtual void drawBox(const irr::core::aabbox3df& box) = 0;
    virtual void drawLightFrustumBox(irr::scene::ISceneNode* light) = 0;

    // The built-in effects, handed in by the resource manager.
    virtual void setEffectCubeMapToLatLong(CKeEffect* effect) = 0;
    virtual void setEffectsReflectionMapFilter(CKeEffect* latLong, CKeEffect* cube,
                                               CKeEffect* seamless) = 0;
    virtual void setEffectSphericalHarmonicsProbes(CKeEffect* effect) = 0;
};
