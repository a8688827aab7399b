// Morphological antialiasing of a finished image in three full-screen
// passes: luma edges (marking the edge pixels in the stencil), blending
// weights for the marked pixels only (from the area and search lookup
// textures), and neighbourhood blending; a conversion pass ("Gamma.hlsl")
// first brings a source in another colour space to the one edges are
// judged in.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"
#include "render/CKeScreenQuadAligned.h"

class CKeEffectManager;
class IKeVideoDriverExt;

class CKePostSMAA final : public irr::IReferenceCounted
{
public:
    CKePostSMAA() = default;

    // Loads the three pass effects, the conversion effect and the two
    // lookup images (without mip maps, as 32-bit textures); false at the
    // first that fails, after "CKePostSMAA failed to load %s".
    bool init(irr::video::IVideoDriver* driver, CKeEffectManager* effects, const char* edgeFile,
              const char* weightFile, const char* blendFile, const char* conversionFile,
              const char* areaFile, const char* searchFile);
    bool isReady() const { return blend_.get() != nullptr; }

    // The antialiased source in destination, or in the back buffer when
    // toBackBuffer; work holds the blending weights (and the converted
    // source first when convertSource). All three are targets of one size
    // with a stencil; destination and work must differ from source. Leaves
    // the stencil off and the image's target bound. Returns what holds the
    // result (null: the back buffer), or source unchanged when not ready.
    irr::video::ITexture* render(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
                                 irr::video::ITexture* destination, irr::video::ITexture* source,
                                 irr::video::ITexture* work, bool convertSource, bool toBackBuffer);

    irr::video::ITexture* getAreaTexture() const { return area_; }
    irr::video::ITexture* getSearchTexture() const { return search_; }

private:
    // One full-screen pass into the bound target; layer 0 filtered by
    // `filterFirst`, further layers as given.
    void draw(irr::video::IVideoDriver* driver, CKeEffect& effect, irr::core::dimension2du size,
              std::initializer_list<std::pair<irr::video::ITexture*, bool>> layers);

    KeIrrPtr<CKeEffect> edges_;
    KeIrrPtr<CKeEffect> weights_;
    KeIrrPtr<CKeEffect> blend_;
    KeIrrPtr<CKeEffect> conversion_;
    irr::video::ITexture* area_ = nullptr;   // the driver's
    irr::video::ITexture* search_ = nullptr; // the driver's
    CKeScreenQuadAligned quad_;
};
