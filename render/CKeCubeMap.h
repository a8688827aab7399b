// A cube map rendered from a point of the scene through the render services.
// Its textures carry a name of their own per cube map, and a released cube
// map always takes its textures out of the driver: a texture someone still
// holds lives on for them (with a warning), nameless, so it never stops the
// next cube map from being made.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeCubeMap.h"

#include <irrlicht/path.h>
#include <optional>

class IKeManager;

class CKeCubeMap final : public IKeCubeMap
{
public:
    CKeCubeMap(irr::video::IVideoDriver* driver, IKeManager* manager);
    ~CKeCubeMap() override;

    bool create(irr::u32 side, irr::video::ECOLOR_FORMAT format, bool filtered,
                bool latLong) override;
    bool render(const KeSceneTargetRender& render, const irr::core::vector3df& position,
                bool standalone) override;
    void clear() override;
    irr::video::ITexture* getTexture() const override;
    bool isRendered() const override { return rendered_; }
    irr::core::vector3df getPosition() const override { return position_; }

    irr::video::ITexture* getCubeTexture() const { return cube_; }
    irr::video::ITexture* getLatLongTexture() const { return latLong_; }
    bool isFiltered() const { return filtered_; }
    bool isLatLong() const { return latLongFlag_; }

    // The lat-long size for a face side: 2H x H as the class comment says.
    static irr::core::dimension2du latLongSize(irr::u32 side);
    // The position of the live cube map whose texture this is (the node
    // extensions hold textures only); none for any other texture.
    static std::optional<irr::core::vector3df> positionOfTexture(irr::video::ITexture* texture);

private:
    bool renderFiltered(const KeSceneTargetRender& render, irr::video::ITexture* scratch);
    bool renderPlain(const KeSceneTargetRender& render, irr::video::ITexture* scratch,
                     bool standalone);
    void releaseTexture(irr::video::ITexture*& texture, const char* what);
    irr::io::path textureName(const char* suffix) const;

    irr::video::IVideoDriver* driver_;
    IKeManager* manager_;
    irr::video::ITexture* cube_ = nullptr;
    irr::video::ITexture* latLong_ = nullptr;
    irr::core::vector3df position_;
    bool rendered_ = false;
    bool filtered_ = false;
    bool latLongFlag_ = false;
    irr::u32 side_ = 0;
    irr::core::dimension2du latLongSize_;
    irr::video::ECOLOR_FORMAT format_ = irr::video::ECF_A8R8G8B8;
    irr::u32 serial_;
};
