// A full-screen quad for post effects whose texel centres fall on pixel
// centres, so that drawing a texture of the target's size through it copies
// texel for texel even with bilinear filtering.
//
// The corners sit half a pixel left of and above clip-space [-1, 1]
// ((-1 - 1/w, 1 + 1/h) ...), with texture coordinates (0,0) at the top left.
// That is Direct3D 9's alignment, and it is also right on GL here: the
// driver extension moves every engine vertex shader's output half a pixel
// right and down (CKeGLVideoDriverExt.h), which lands these corners exactly
// on the target's edges. Only engine effects go through that adjustment, so
// the quad is for effect passes, not fixed-function materials.
#pragma once

#include <array>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/S3DVertex.h>
#include <irrlicht/SMaterial.h>
#include <irrlicht/dimension2d.h>

class CKeScreenQuadAligned
{
public:
    explicit CKeScreenQuadAligned(irr::core::dimension2du size = {1, 1});

    // Rebuilds the corners for a target of this size (nothing when unchanged).
    void setSize(irr::core::dimension2du size);
    irr::core::dimension2du getSize() const { return size_; }
    const std::array<irr::video::S3DVertex, 4>& vertices() const { return vertices_; }

    // Draws with the material last set on the driver and identity
    // transforms, which are put back afterwards.
    void draw(irr::video::IVideoDriver* driver) const;

private:
    irr::core::dimension2du size_;
    std::array<irr::video::S3DVertex, 4> vertices_;
};
