// The surroundings of a point for reflections: six faces rendered from the
// point, optionally unrolled into a latitude-longitude map, optionally
// pre-filtered level by level for glossy reflections.
#pragma once

#include "core/KeIrrlicht.h"

#include <functional>
#include <irrlicht/ITexture.h>
#include <irrlicht/vector3d.h>

// Draws the current scene from the active camera into the target with the
// current renderer; false stops the render.
using KeSceneTargetRender = std::function<bool(irr::video::ITexture* target)>;

class IKeCubeMap : public virtual irr::IReferenceCounted
{
public:
    ~IKeCubeMap() override = default;

    // Side of each face; the lat-long map is 2H x H with
    // H = floor(sqrt(side * side / 2)) rounded down to a multiple of 32.
    virtual bool create(irr::u32 side, irr::video::ECOLOR_FORMAT format, bool filtered,
                        bool latLong) = 0;
    // standalone: the cube map opens and closes its own scene; a filtered
    // map needs that, since it renders between frames.
    virtual bool render(const KeSceneTargetRender& render, const irr::core::vector3df& position,
                        bool standalone) = 0;
    virtual void clear() = 0;
    // The lat-long map when there is one, else the cube.
    virtual irr::video::ITexture* getTexture() const = 0;
    virtual bool isRendered() const = 0;
    virtual irr::core::vector3df getPosition() const = 0;
};
