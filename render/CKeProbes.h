// A set of reflection probes: for each probe six faces rendered into one
// atlas, the spherical-harmonics coefficients of each probe, a texture-space
// atlas, and the probe positions and radii in a small texture shaders read.
// The five textures are named after the set's base name:
//   base.face   S x S          RGBA16F  scratch for one face
//   base.uv     6S x S*N       RG16F    texture-space atlas
//   base.render 6S x S*N       RGBA16F  face atlas (probe i: rows i*S..)
//   base.sh     9 x N          RGBA16F  coefficients, one row per probe
//   base.pos    1 x N          RGBA16F  (x, y, z, radius) per probe
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeCubeMap.h"
#include "render/IKeProbes.h"
#include "render/IKeRenderServices.h"

#include <string>
#include <vector>

class IKeManager;
class CKeEffectTechLookup;
class IKeVideoDriverExt;

class CKeProbes final : public IKeProbes
{
public:
    CKeProbes(const char* baseName, irr::video::IVideoDriver* driver, IKeManager* manager);
    ~CKeProbes() override;

    bool create(irr::u32 side, irr::u32 count);
    bool setProbe(irr::u32 index, const irr::core::vector3df& position, irr::f32 radius);
    // Without a callback only the texture-space atlas and the positions are
    // made. standalone: the set opens and closes its own scene.
    bool render(const KeSceneTargetRender& render, bool standalone);
    bool isRendered() const { return rendered_; }
    bool init() { return true; }
    void release();

    irr::u32 getProbeCount() const override { return count_; }
    irr::core::vector3df getProbePosition(irr::u32 index) const override;
    irr::f32 getProbeRadius(irr::u32 index) const override;

    irr::u32 getSide() const { return side_; }
    irr::video::ITexture* getFaceTexture() const { return face_; }
    irr::video::ITexture* getUvTexture() const { return uv_; }
    irr::video::ITexture* getRenderTexture() const { return render_; }
    irr::video::ITexture* getHarmonicsTexture() const { return sh_; }
    irr::video::ITexture* getPositionsTexture() const { return pos_; }

private:
    bool createTextures();
    bool writePositions();
    // Removes the texture from the driver; answers the reference count as
    // the driver would see it (its own counted) when someone else still
    // holds the texture, else 0.
    irr::s32 releaseTexture(irr::video::ITexture*& texture);

    std::string base_;
    irr::video::IVideoDriver* driver_;
    IKeManager* manager_;
    irr::u32 side_ = 0;
    irr::u32 count_ = 0;
    std::vector<irr::core::vector3df> positions_;
    std::vector<irr::f32> radii_;
    bool rendered_ = false;
    irr::video::ITexture* face_ = nullptr;
    irr::video::ITexture* uv_ = nullptr;
    irr::video::ITexture* render_ = nullptr;
    irr::video::ITexture* sh_ = nullptr;
    irr::video::ITexture* pos_ = nullptr;
};

// The probe renderer the render services forward to: the engine's
// CKeRenderProbes, reading the probe positions from a set's "pos" texture.
// It makes "uv" a known technique name, since that is the technique it
// draws texture space with.
KeIrrPtr<IKeProbeRenderer> keCreateProbeRenderer(irr::IrrlichtDevice* device,
                                                 IKeVideoDriverExt* driverExt,
                                                 CKeEffectTechLookup* lookup);
