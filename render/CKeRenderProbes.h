// Draws the faces of a probe set: for each probe the six faces of a cube
// around its position go into a scratch texture, either through a render
// callback with the materials' "probe_render" technique or in texture space
// with their "uv" technique, and the copy effect puts each face into its
// cell of the atlas (probe i: row band i; face f: column band f).
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectTechLookup.h"

#include <functional>
#include <vector>

class CKeEffectManager;
class IKeVideoDriverExt;

// Renders the scene from the active camera into the target; false stops the
// probe.
using KeProbeSceneRender = std::function<bool(irr::video::ITexture* target)>;

class CKeRenderProbes final : public irr::IReferenceCounted
{
public:
    using NodeArray = std::vector<irr::scene::ISceneNode*>;

    // Nothing is owned but the lookup, which is held. The previously active
    // camera stays active.
    CKeRenderProbes(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                    CKeEffectTechLookup* lookup);
    ~CKeRenderProbes() override;

    bool init(CKeEffectManager* effects, const char* copyFile, const char* textureSpaceFile);
    bool setEffects(CKeEffect* copy, CKeEffect* textureSpace);
    bool renderProbes(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                      const std::vector<irr::core::vector3df>& positions,
                      const KeProbeSceneRender& render, const NodeArray& nodes);
    bool renderProbesUV(irr::video::ITexture* atlas, irr::video::ITexture* scratch,
                        const std::vector<irr::core::vector3df>& positions, const NodeArray& nodes);

private:
    // A material switched to another technique for one face, and what to
    // put back.
    struct SSwitched
    {
        irr::video::SMaterial* material;
        SKePassUse* use;
        int technique;
        irr::video::E_MATERIAL_TYPE type;
    };

    bool renderAll(const std::vector<irr::core::vector3df>& positions);
    bool renderProbe(int probe, const irr::core::vector3df& position);
    bool renderFace(int probe, int face);
    bool renderFaceWithCallback();
    bool renderFaceInTextureSpace();
    void drawInTextureSpace(irr::scene::ISceneNode* node);
    void copyFace(int probe, int face);
    // Switches every material of the node whose effect has a technique for
    // the lookup index; the switches are appended to `out`.
    static void switchTechniques(irr::scene::ISceneNode* node, int lookupIndex,
                                 std::vector<SSwitched>& out);
    static void restoreTechniques(std::vector<SSwitched>& switched);

    irr::IrrlichtDevice* device_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeEffectTechLookup> lookup_;
    irr::scene::ICameraSceneNode* camera_ = nullptr;
    irr::scene::SMeshBuffer quad_;
    KeIrrPtr<CKeEffect> copyEffect_;
    KeIrrPtr<CKeEffect> textureSpaceEffect_;
    int uvTechnique_ = -1;

    // Valid during one call.
    irr::video::ITexture* atlas_ = nullptr;
    irr::video::ITexture* scratch_ = nullptr;
    const KeProbeSceneRender* render_ = nullptr;
    const NodeArray* nodes_ = nullptr;
    int probeCount_ = 0;
};
