// Two clip-space triangles over the whole target, with the material a
// full-screen pass starts from (depth test always, no depth writes, no
// lighting). Drawn with identity transforms, which it puts back afterwards.
#pragma once

#include <array>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/S3DVertex.h>
#include <irrlicht/SMaterial.h>

class CKeScreenQuad
{
public:
    // At a clip-space depth: 0 in the middle of the range, 1 on the far plane.
    explicit CKeScreenQuad(float depth = 0.0f);
    void draw(irr::video::IVideoDriver* driver) const;

    irr::video::SMaterial material;

private:
    std::array<irr::video::S3DVertex, 6> vertices_;
};
