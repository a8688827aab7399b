// Temporal antialiasing at the end of the post chain: the frame (after
// SMAA, when that is on) is blended with the history of the frames before
// it, which with sub-pixel jitter averages several samples per pixel. The
// history blend follows the antialias settings: how much of the new frame
// goes in (the blend level), and where the history is read (in place, by
// the camera's motion, or by a velocity target). A camera cut starts the
// history afresh.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffect.h"
#include "render/CKePostSMAA.h"
#include "render/CKeScreenQuadAligned.h"
#include "render/KeJitter.h"
#include "render/SKeRenderSettings.h"

#include <array>

class CKeEffectManager;
class IKeRenderServices;
class IKeVideoDriverExt;

// The shader variants of the history blend, in load order.
enum class EKeBlendVariant
{
    Plain,
    ReprojectCamera,
    ReprojectCameraLimited,
    Velocity,
    VelocityLimited,
};

class CKePostAntialias final : public irr::IReferenceCounted
{
public:
    CKePostAntialias() = default;

    // Loads the five variants of the blend effect; false after
    // "CKePostAntialias failed to load %s" when one fails.
    bool init(CKeEffectManager* effects, const char* blendFile);

    // The settings the pass follows: its own record, or the one a context
    // updates in place before each frame once pointed at it (the record
    // must outlive the pass).
    SKeAntialiasSettings& settings() { return *settings_; }
    void useSettings(SKeAntialiasSettings& record) { settings_ = &record; }
    // The SMAA the pass runs first when the settings' SMAA mode is 1 (may
    // be null: no SMAA).
    void setSMAA(CKePostSMAA* smaa) { smaa_ = KeIrrPtr<CKePostSMAA>::share(smaa); }
    CKePostSMAA* getSMAA() const { return smaa_.get(); }
    // The camera of the frame for the reprojecting variant: its view and
    // projection and the previous frame's view times projection; the view
    // depth ("DepthRTT", view-space z) comes with the frame.
    void setCamera(const irr::core::matrix4& view, const irr::core::matrix4& projection,
                   const irr::core::matrix4& previousViewProjection, irr::video::ITexture* depth);

    // How much of the new frame the history blend takes for a blend level,
    // 1 after a camera cut.
    float blendFactor(bool cameraCut) const;
    // The variant a temporal mode uses (velocity only with a velocity target).
    EKeBlendVariant variantFor(int temporalMode, bool hasVelocity) const;

    // Antialiases source. SMAA (mode 1) draws into destination, through work;
    // the temporal blend (mode not 0) mixes the current result with history
    // into the other of destination and work, then copies the result into
    // history and, for the final pass, into the back buffer. Returns the
    // texture that holds the result: the back buffer is null (SMAA alone
    // on the final pass), source when nothing ran ("CKePostAntialias:
    // nothing rendered").
    irr::video::ITexture* antialias(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
                                    IKeRenderServices* services,
                                    irr::video::ITexture* destination,
                                    irr::video::ITexture* source, irr::video::ITexture* work,
                                    irr::video::ITexture* history,
                                    irr::video::ITexture* velocity, bool final,
                                    bool sourceColourSpace, bool cameraCut);

private:
    bool blend(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
               irr::video::ITexture* target, irr::video::ITexture* current,
               irr::video::ITexture* history, irr::video::ITexture* velocity, float factor);

    std::array<KeIrrPtr<CKeEffect>, 5> variants_;
    SKeAntialiasSettings ownSettings_;
    SKeAntialiasSettings* settings_ = &ownSettings_;
    KeIrrPtr<CKePostSMAA> smaa_;
    irr::core::matrix4 projection_;
    irr::core::matrix4 viewToPreviousClip_;
    irr::video::ITexture* depth_ = nullptr;
    CKeScreenQuadAligned quad_;
};
