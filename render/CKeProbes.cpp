/*
 * Creates the textures of a probe set, keeps the probe positions and radii in CPU arrays, and
 * fills the textures through the manager's render services. create() has to succeed before
 * setProbe() and render() are of use, and setProbe() changes only the arrays. render() uploads the
 * arrays as half floats and then hands that texture to the services. The adapter at the top works
 * the other way round: it reads such a texture back into vectors for the probe renderer it wraps.
 */
#include "render/CKeProbes.h"

#include "core/KeLog.h"
#include "render/CKeRenderProbes.h"
#include "render/CKeRenderServices.h"
#include "render/IKeManager.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "render/images/KeHalfFloat.h"

#include <cstring>

using irr::video::ITexture;

namespace
{
constexpr irr::u32 kTexelBytes = 8; // four halves

// Puts the mip-map creation flag back however the creation ends.
struct SNoMipMaps
{
    irr::video::IVideoDriver* driver;
    bool was;
    // The old flag is read in the initialiser list, before the body clears it; that value is what
    // the destructor restores.
    explicit SNoMipMaps(irr::video::IVideoDriver* d)
        : driver(d), was(d->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS))
    {
        driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    }
    ~SNoMipMaps() { driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, was); }
};

class CKeProbeRendererAdapter final : public IKeProbeRenderer
{
public:
    CKeProbeRendererAdapter(irr::IrrlichtDevice* device, IKeVideoDriverExt* ext,
                            CKeEffectTechLookup* lookup)
        : ext_(ext), probes_(KeIrrPtr<CKeRenderProbes>::adopt(
                         new CKeRenderProbes(device, ext, lookup)))
    {
        // Without a lookup nothing is registered, but the renderer is still built.
        if (lookup)
            lookup->registerTechnique("uv");
    }

    bool init(CKeEffectManager* effects, const char* copyFile,
              const char* textureSpaceFile) override
    {
        return probes_->init(effects, copyFile, textureSpaceFile);
    }

    bool renderProbes(ITexture* atlas, ITexture* scratch, ITexture* positions,
                      const KeFaceRender& render, const IKeSceneDrawList::NodeArray& nodes) override
    {
        std::vector<irr::core::vector3df> at;
        if (!readPositions(positions, at))
            return false;
        // The callback gets no face number from the renderer, so calls are counted across the
        // whole atlas. Call 8 gives 8 % 6 = 2, the third face of the second probe. This holds only
        // while the renderer calls once per face, probe by probe; one skipped call would shift the
        // faces after it.
        int face = 0;
        const KeProbeSceneRender each = [&](ITexture* target)
        { return render(target, face++ % 6); };
        return probes_->renderProbes(atlas, scratch, at, each, nodeList(nodes));
    }

    bool renderProbesUV(ITexture* atlas, ITexture* scratch, ITexture* positions,
                        const IKeSceneDrawList::NodeArray& nodes) override
    {
        std::vector<irr::core::vector3df> at;
        return readPositions(positions, at) &&
               probes_->renderProbesUV(atlas, scratch, at, nodeList(nodes));
    }

private:
    // The wrapped renderer takes its own array type, so the entries are copied over in the same
    // order.
    static CKeRenderProbes::NodeArray nodeList(const IKeSceneDrawList::NodeArray& nodes)
    {
        CKeRenderProbes::NodeArray out;
        out.reserve(nodes.size());
        for (irr::u32 i = 0; i < nodes.size(); ++i)
            out.push_back(nodes[i]);
        return out;
    }

    // Texel i of the 1 x N texture holds probe i.
    bool readPositions(ITexture* positions, std::vector<irr::core::vector3df>& out)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock =
            positions ? ext_->lockTexture2D(positions, EKeLockMode::ReadOnly, 0, rect) : nullptr;
        // A null texture and a failed lock both end here, before there is anything to unlock.
        if (!lock)
        {
            keLog(KE_LOG_ERROR, "CKeRenderProbes: cannot read the probe positions");
            return false;
        }
        // Each row is read as one whole texel, so a smaller pitch is refused. The number of
        // positions comes from the texture's height, not from a count passed in.
        const bool valid = rect.width >= 1 && rect.pitch >= kTexelBytes;
        for (irr::u32 row = 0; valid && row < rect.height; ++row)
        {
            uint16_t texel[4];
            // Rows start a pitch apart, which may be more than the 8 bytes used: with a pitch of
            // 256, row 3 starts at byte 768.
            std::memcpy(texel, static_cast<const uint8_t*>(rect.bits) + size_t{row} * rect.pitch,
                        sizeof(texel));
            // The fourth half, the radius, is not passed on.
            out.emplace_back(keHalfToFloat(texel[0]), keHalfToFloat(texel[1]),
                             keHalfToFloat(texel[2]));
        }
        // Reached for a refused layout too, so that a successful lock is always paired with an
        // unlock.
        ext_->unlockTexture(lock);
        return valid;
    }

    // Held as a plain pointer, so the driver extension must outlive the adapter.
    IKeVideoDriverExt* ext_;
    KeIrrPtr<CKeRenderProbes> probes_;
};
} // namespace

KeIrrPtr<IKeProbeRenderer> keCreateProbeRenderer(irr::IrrlichtDevice* device,
                                                 IKeVideoDriverExt* driverExt,
                                                 CKeEffectTechLookup* lookup)
{
    return KeIrrPtr<IKeProbeRenderer>::adopt(
        new CKeProbeRendererAdapter(device, driverExt, lookup));
}

CKeProbes::CKeProbes(const char* baseName, irr::video::IVideoDriver* driver, IKeManager* manager)
    : base_(baseName ? baseName : ""), driver_(driver), manager_(manager)
{
}

// release() goes through manager_, so the manager must still be alive when the set is destroyed.
CKeProbes::~CKeProbes()
{
    release();
}

// An index out of range gives the origin, which a caller cannot tell from a probe placed there;
// compare with getProbeCount() first.
irr::core::vector3df CKeProbes::getProbePosition(irr::u32 index) const
{
    return index < positions_.size() ? positions_[index] : irr::core::vector3df();
}

irr::f32 CKeProbes::getProbeRadius(irr::u32 index) const
{
    return index < radii_.size() ? radii_[index] : 0.0f;
}

bool CKeProbes::create(irr::u32 side, irr::u32 count)
{
    // Goes first so that the names of this set's own earlier textures are free again when the
    // check below looks for clashes.
    release();
    rendered_ = false;
    IKeVideoDriverExt* ext = manager_ ? manager_->getVideoDriverExt() : nullptr;
    if (!ext || !driver_)
        return false;
    // All five names are checked before the first texture is made, so a clash leaves nothing to
    // undo.
    for (const char* suffix : {".face", ".uv", ".render", ".sh", ".pos"})
    {
        const std::string name = base_ + suffix;
        if (ext->findTexture(name.c_str()))
        {
            keLog(KE_LOG_ERROR, "Error, probe texture '%s' already exists", name.c_str());
            return false;
        }
    }
    // createTextures() takes its sizes from these two members, so they are set before the call.
    side_ = side;
    count_ = count;
    positions_.assign(count, irr::core::vector3df());
    radii_.assign(count, 0.0f);
    if (createTextures())
        return true;
    // Removes whichever textures were made before the one that failed.
    release();
    return false;
}

bool CKeProbes::createTextures()
{
    using irr::video::ECF_A16B16G16R16F;
    SNoMipMaps noMipMaps(driver_);
    const irr::u32 s = side_;
    const irr::u32 n = count_;
    face_ = driver_->addRenderTargetTexture({s, s}, (base_ + ".face").c_str(), ECF_A16B16G16R16F);
    if (!face_)
    {
        keLog(KE_LOG_ERROR, "failed to create probes texture face");
        return false;
    }
    // The atlases hold six faces across and one probe per band of rows. With a side of 64 and 10
    // probes, ".uv" and ".render" are 384 x 640 and ".sh" is 9 x 10. The table points at the
    // members themselves, so textures made before a failure are already where release() finds
    // them.
    const struct
    {
        ITexture** texture;
        const char* suffix;
        irr::core::dimension2du size;
        irr::video::ECOLOR_FORMAT format;
    } targets[] = {{&uv_, ".uv", {6 * s, s * n}, irr::video::ECF_G16R16F},
                   {&render_, ".render", {6 * s, s * n}, ECF_A16B16G16R16F},
                   {&sh_, ".sh", {9, n}, ECF_A16B16G16R16F}};
    for (const auto& target : targets)
    {
        const std::string name = base_ + target.suffix;
        *target.texture = driver_->addRenderTargetTexture(target.size, name.c_str(), target.format);
        if (!*target.texture)
        {
            keLog(KE_LOG_ERROR, "failed to create probe texture %s", name.c_str());
            return false;
        }
    }
    const std::string name = base_ + ".pos";
    pos_ = manager_->getVideoDriverExt()->addTexture(name.c_str(), EKeTextureKind::Texture2D,
                                                     {1, n}, 1, ECF_A16B16G16R16F, 1);
    if (!pos_)
    {
        keLog(KE_LOG_ERROR, "failed to create probe texture %s", name.c_str());
        return false;
    }
    return true;
}

bool CKeProbes::setProbe(irr::u32 index, const irr::core::vector3df& position, irr::f32 radius)
{
    // With 4 probes the last valid index is 3.
    if (index >= count_)
    {
        keLog(KE_LOG_ERROR, "invalid probe idx(%d) > num probes (%d)", int(index), int(count_));
        return false;
    }
    positions_[index] = position;
    radii_[index] = radius;
    // The atlases no longer match the moved probe until the next successful render().
    rendered_ = false;
    return true;
}

bool CKeProbes::writePositions()
{
    SKeLockedRect rect;
    SKeTextureLock* lock =
        pos_ ? manager_->getVideoDriverExt()->lockTexture2D(pos_, EKeLockMode::ReadWrite, 0, rect)
             : nullptr;
    if (!lock)
    {
        keLog(KE_LOG_ERROR, "failed to lock Probes Texture pos");
        return false;
    }
    // Bounded by the locked height as well as the count, so no row outside the texture is written.
    // Halves hold few digits: between 1024 and 2048 neighbouring values are 1 apart, so distant
    // probes lose their fractions.
    for (irr::u32 i = 0; i < count_ && i < rect.height; ++i)
    {
        const uint16_t texel[4] = {keFloatToHalf(positions_[i].X), keFloatToHalf(positions_[i].Y),
                                   keFloatToHalf(positions_[i].Z), keFloatToHalf(radii_[i])};
        std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t{i} * rect.pitch, texel,
                    sizeof(texel));
    }
    manager_->getVideoDriverExt()->unlockTexture(lock);
    return true;
}

bool CKeProbes::render(const KeSceneTargetRender& render, bool standalone)
{
    // release() nulls the texture pointers but leaves count_ as it was, so the count alone does
    // not show that the textures exist.
    if (!face_ || !pos_ || count_ == 0)
    {
        keLog(KE_LOG_ERROR, "CKeProbes::render: the probes were not created");
        return false;
    }
    // The probe renderer reads the positions from "pos", so they go in
    // before any face is drawn.
    if (!writePositions())
        return false;
    IKeVideoDriverExt* ext = manager_->getVideoDriverExt();
    CKeRenderServices* services = manager_->getRenderServices();
    if (standalone && !ext->beginScene())
        return false;
    // Both targets are cleared even when no callback is given. The last call then unbinds them,
    // since render_ is read as a source further down.
    services->setRenderTargets(&render_, 1, true, false, irr::video::SColor(0));
    services->setRenderTargets(&sh_, 1, true, false, irr::video::SColor(0));
    services->setRenderTargets(nullptr, 0, false, false, irr::video::SColor(0));
    // Starts true so that, without a callback, the texture-space step alone decides the result.
    bool done = true;
    if (render)
    {
        // The caller's callback takes only a target, so the face number is dropped here.
        const KeFaceRender face = [&render](ITexture* target, int) { return render(target); };
        // The coefficients are computed from the face atlas, so they are skipped when drawing the
        // atlas failed.
        done = services->renderProbes(render_, face_, pos_, face) &&
               services->renderSphericalHarmonicsProbes(sh_, render_);
    }
    done = done && services->renderProbesUV(uv_, face_, pos_);
    // Runs even when drawing failed, to close the scene opened above. If closing fails, the set is
    // not marked as rendered.
    if (standalone && !ext->endScene())
        return false;
    if (done)
        rendered_ = true;
    return done;
}

irr::s32 CKeProbes::releaseTexture(ITexture*& texture)
{
    if (!texture)
        return 0;
    // The driver lets go of the texture and of every binding it keeps of it;
    // whoever else still holds it keeps a live texture, only no longer
    // under its name (which a new set may then take).
    const auto kept = KeIrrPtr<ITexture>::share(texture);
    texture = nullptr;
    manager_->getVideoDriverExt()->removeTexture(kept.get());
    // The local share keeps the texture alive so its count can be read after the removal, and it
    // is subtracted here. With one outside holder the count is 2, others is 1 and the answer is 2;
    // with none the count is 1 and the answer is 0.
    const irr::s32 others = kept->getReferenceCount() - 1;
    return others > 0 ? others + 1 : 0;
}

void CKeProbes::release()
{
    // create() makes nothing without a manager, so there is nothing to remove. A repeated call
    // finds null pointers and logs nothing.
    if (!manager_)
        return;
    if (const irr::s32 kept = releaseTexture(face_))
        keLog(KE_LOG_WARN,
              "Warning, Cannot remove texture face of probes: still %d references on it!\n", kept);
    if (const irr::s32 kept = releaseTexture(uv_))
        keLog(KE_LOG_WARN,
              "Warning, cannot remove texture uv of probes: still %d references on it!\n", kept);
    if (const irr::s32 kept = releaseTexture(render_))
        keLog(KE_LOG_WARN,
              "Warning, cannot remove texture render of probes: still %d references on it!\n",
              kept);
    if (const irr::s32 kept = releaseTexture(sh_))
        keLog(KE_LOG_WARN,
              "Warning, cannot remove texture sh of probes: still %d references on it!\n", kept);
    if (const irr::s32 kept = releaseTexture(pos_))
        keLog(KE_LOG_WARN,
              "Warning, Cannot remove texture pos of probes: still %d references on it!\n", kept);
}
