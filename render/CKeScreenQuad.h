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
    CKeScreenQuad();
    void draw(irr::video::IVideoDriver* driver) const;

    irr::video::SMaterial material;

private:
    std::array<irr::video::S3DVertex, 6> vertices_;
};
