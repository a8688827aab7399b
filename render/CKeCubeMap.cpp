/*
 * Renders the scene around a point into a cube texture and, on request, turns it into a lat-long
 * image or filters it for reflections. create() fixes size, format and the two flags and must
 * succeed before render(), which goes to renderPlain() or renderFiltered(). Both draw through a
 * scratch target from the texture manager and leave the work on the faces to the render services.
 * A plain map renders into the cube it keeps; a filtered one renders into a temporary cube and
 * keeps only the filtered result. Live instances are also listed, so a texture can be traced back
 * to its position.
 */
#include "render/CKeCubeMap.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/IKeManager.h"
#include "render/IKeTextureManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using irr::video::ITexture;

namespace
{
// The live cube maps, for the binds that know a node's cube map by its
// texture. Render thread only, like the cube maps themselves.
std::vector<const CKeCubeMap*>& liveCubeMaps()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised. There is no lock around it.
    static std::vector<const CKeCubeMap*> live;
    return live;
}

irr::u32 nextSerial()
{
    static irr::u32 serial = 0;
    // The first serial is 1; each cube map takes the next one, which keeps the texture names of
    // two maps apart.
    return ++serial;
}

// Removes a temporary texture on every path out of a render.
struct STemporary
{
    IKeVideoDriverExt* ext;
    ITexture* texture = nullptr;
    ~STemporary()
    {
        if (texture)
            ext->removeTexture(texture);
    }
};
} // namespace

CKeCubeMap::CKeCubeMap(irr::video::IVideoDriver* driver, IKeManager* manager)
    : driver_(driver), manager_(manager), serial_(nextSerial())
{
    liveCubeMaps().push_back(this);
}

CKeCubeMap::~CKeCubeMap()
{
    auto& live = liveCubeMaps();
    // Leaves the list before the textures go, so positionOfTexture() cannot come upon a map that
    // is being destroyed.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    releaseTexture(cube_, "");
    releaseTexture(latLong_, " latlong");
}

void CKeCubeMap::releaseTexture(ITexture*& texture, const char* what)
{
    if (!texture)
        return;
    // The driver lets go of the texture and of every binding it keeps of it
    // (samplers, the last level target); whoever else still holds it keeps a
    // live texture, only no longer under its name.
    const auto kept = KeIrrPtr<ITexture>::share(texture);
    // The argument refers to the member, which is null from here on; kept holds a reference of its
    // own, so the count can still be read after the removal.
    texture = nullptr;
    if (manager_)
        manager_->getVideoDriverExt()->removeTexture(kept.get());
    // One reference is kept's own, so anything above it belongs to another holder. The number
    // logged includes kept: at a count of 3, others is 2 and the message says 3.
    if (const irr::s32 others = kept->getReferenceCount() - 1; others > 0)
        keLog(KE_LOG_WARN, "Cannot remove texture of cubemap%s still references %d on it!\n", what,
              others + 1);
}

irr::io::path CKeCubeMap::textureName(const char* suffix) const
{
    // Serial 3 with the suffix "rt" gives "KeCubeMap#3.rt".
    return irr::io::path(("KeCubeMap#" + std::to_string(serial_) + "." + suffix).c_str());
}

irr::core::dimension2du CKeCubeMap::latLongSize(irr::u32 side)
{
    const float sideF = static_cast<float>(side);
    // A height of side / sqrt(2) gives 2H x H the area of one cube face; it is then cut down to a
    // multiple of 32. Side 256 gives 181, cut to 160, so 320 x 160. Sides below 46 are cut to 0
    // and end up as 2 x 1.
    irr::u32 height = static_cast<irr::u32>(std::sqrt(sideF * sideF * 0.5f));
    height -= height % 32;
    if (height == 0)
        height = 1;
    return {2 * height, height};
}

std::optional<irr::core::vector3df> CKeCubeMap::positionOfTexture(ITexture* texture)
{
    // A map without textures returns null from getTexture(), so a null argument would otherwise
    // match it.
    if (texture)
        for (const CKeCubeMap* cube : liveCubeMaps())
            if (cube->getTexture() == texture)
                return cube->getPosition();
    return std::nullopt;
}

bool CKeCubeMap::create(irr::u32 side, irr::video::ECOLOR_FORMAT format, bool filtered,
                        bool latLong)
{
    if (cube_ || latLong_)
    {
        keLog(KE_LOG_ERROR, "cubemap texture already created");
        return false;
    }
    IKeTextureManager* textures = manager_ ? manager_->getTextureManager() : nullptr;
    IKeVideoDriverExt* ext = manager_ ? manager_->getVideoDriverExt() : nullptr;
    if (!textures || !ext || side == 0)
    {
        keLog(KE_LOG_ERROR, "failed to create cubemap texture");
        return false;
    }
    const irr::core::dimension2du llSize = latLongSize(side);
    if (filtered && latLong)
    {
        // Only the lat-long texture is kept in this case and cube_ stays null; renderFiltered()
        // makes a temporary cube for the faces.
        latLong_ = textures->createTexture2dManualMipMap(llSize, format, textureName("tex"));
        if (!latLong_)
        {
            keLog(KE_LOG_ERROR, "failed to create cubemap latlong texture");
            return false;
        }
    }
    else if (filtered)
    {
        cube_ = textures->createTextureCubeManualMipMap(side, format, textureName("tex"));
        if (!cube_)
        {
            keLog(KE_LOG_ERROR, "failed to create cubemap texture");
            return false;
        }
    }
    else
    {
        cube_ = ext->addTexture(textureName("rt"), EKeTextureKind::Cube, {side, side}, 1, format, 1);
        if (!cube_)
        {
            keLog(KE_LOG_ERROR, "failed to create cubemap texture");
            return false;
        }
        if (latLong)
        {
            latLong_ = driver_->addRenderTargetTexture(llSize, textureName("rtlatlong"), format);
            if (!latLong_)
            {
                keLog(KE_LOG_ERROR, "failed to create cubemap latlong texture");
                // Undone by hand because create() refuses to run while either texture exists;
                // without this a later attempt would fail.
                ext->removeTexture(cube_);
                cube_ = nullptr;
                return false;
            }
        }
    }
    // The scratch target exists before the first render.
    textures->getRenderTexture({side, side}, format);
    // Stored only once everything has been made, so a failed create() leaves these members as they
    // were.
    side_ = side;
    latLongSize_ = llSize;
    format_ = format;
    filtered_ = filtered;
    latLongFlag_ = latLong;
    rendered_ = false;
    return true;
}

ITexture* CKeCubeMap::getTexture() const
{
    return latLongFlag_ ? latLong_ : cube_;
}

bool CKeCubeMap::render(const KeSceneTargetRender& render, const irr::core::vector3df& position,
                        bool standalone)
{
    // Stored ahead of the checks, so getPosition() gives the point last asked for even when the
    // render fails.
    position_ = position;
    if (!cube_ && !latLong_)
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render: the cubemap was not created");
        return false;
    }
    // renderFiltered() opens and closes a scene of its own and filters after closing it, so it
    // cannot run inside a scene of the caller.
    if (filtered_ && !standalone)
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render can only render filtered cubemap when "
                            "renderStandalone=true");
        return false;
    }
    ITexture* scratch = manager_->getTextureManager()->getRenderTexture({side_, side_}, format_);
    if (!scratch)
        return false;
    const bool done =
        filtered_ ? renderFiltered(render, scratch) : renderPlain(render, scratch, standalone);
    // A failed render does not reset the flag: after one success it stays true until clear() or a
    // new create().
    if (done)
        rendered_ = true;
    return done;
}

bool CKeCubeMap::renderFiltered(const KeSceneTargetRender& render, ITexture* scratch)
{
    IKeVideoDriverExt* ext = manager_->getVideoDriverExt();
    CKeRenderServices* services = manager_->getRenderServices();
    // Adapts the caller's callback, which takes no face index. Capturing by reference works
    // because the callback is used only while this method runs.
    const KeFaceRender face = [&render](ITexture* target, int) { return render(target); };
    STemporary cube{ext};
    cube.texture = ext->addTexture(textureName("rtcube"), EKeTextureKind::Cube, {side_, side_}, 1,
                                   format_, 1);
    if (!cube.texture)
        return false;
    if (!ext->beginScene())
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render: beginScene failed");
        return false;
    }
    const bool faces = services->renderCubeMap(cube.texture, scratch, position_, face);
    // Called even when the faces failed, so that each successful beginScene() has its endScene();
    // that is why faces is tested only afterwards.
    if (!ext->endScene())
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render: endScene failed");
        return false;
    }
    if (!faces)
        return false;
    if (!latLongFlag_)
        return services->renderReflectionMapFilteredCube(cube_, cube.texture, true);
    // Declared after cube and therefore removed before it, both only once the chain below has
    // finished. The chain stops at the first step that fails.
    STemporary flat{ext};
    flat.texture = ext->addTexture(textureName("rtflat"), EKeTextureKind::Texture2D, latLongSize_,
                                   1, format_, 1);
    return flat.texture && services->copyCubeMapToLatLong(flat.texture, cube.texture) &&
           services->renderReflectionMapFilteredLatLong(latLong_, flat.texture, true);
}

bool CKeCubeMap::renderPlain(const KeSceneTargetRender& render, ITexture* scratch,
                             bool standalone)
{
    IKeVideoDriverExt* ext = manager_->getVideoDriverExt();
    CKeRenderServices* services = manager_->getRenderServices();
    // Without standalone no scene is opened or closed here, and the faces are drawn within
    // whatever scene the caller has open.
    if (standalone && !ext->beginScene())
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render: beginScene failed");
        return false;
    }
    const KeFaceRender face = [&render](ITexture* target, int) { return render(target); };
    bool done = services->renderCubeMap(cube_, scratch, position_, face);
    // latLong_ is null unless create() was asked for it. A failure of the faces skips the
    // conversion but still reaches endScene() below.
    if (done && latLong_)
        done = services->copyCubeMapToLatLong(latLong_, cube_);
    if (standalone && !ext->endScene())
    {
        keLog(KE_LOG_ERROR, "CKeCubeMap::render: endScene failed");
        return false;
    }
    return done;
}

void CKeCubeMap::clear()
{
    rendered_ = false;
    if (!manager_)
        return;
    if (filtered_)
    {
        IKeTextureManager* textures = manager_->getTextureManager();
        // A filtered map holds just one of the two textures, so the other is null here.
        for (ITexture* texture : {cube_, latLong_})
            if (texture)
                textures->clearTexture(texture);
        return;
    }
    CKeRenderServices* services = manager_->getRenderServices();
    if (cube_)
        services->clearCubeRenderTarget(cube_);
    if (latLong_)
    {
        // Setting the target with its clear flag on does the clearing, and nothing is drawn; the
        // second call then sets no texture at all.
        services->setRenderTargets(&latLong_, 1, true, false, irr::video::SColor(0));
        services->setRenderTargets(nullptr, 0, false, false, irr::video::SColor(0));
    }
}
