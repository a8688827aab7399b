/*
 * Draws a full-target quad whose corners are shifted half a pixel left and up for a given target
 * size, using the material already set on the driver. setSize must follow a change of target size,
 * as the shift is stored in the vertices.
 */
#include "render/CKeScreenQuadAligned.h"

#include <algorithm>

using namespace irr;

CKeScreenQuadAligned::CKeScreenQuadAligned(core::dimension2du size) : size_(0, 0)
{
    setSize(size);
}

void CKeScreenQuadAligned::setSize(core::dimension2du size)
{
    // The width test lets the constructor's first call through even for a size of 0 by 0, which is
    // then raised to 1 by 1.
    if (size == size_ && size_.Width > 0)
        return;
    size_ = core::dimension2du(std::max(size.Width, 1u), std::max(size.Height, 1u));
    // Clip space is 2 units wide, so 1/width is half a pixel: 0.00125 at 800 pixels, where a whole
    // one is 0.0025.
    const float dx = 1.f / static_cast<float>(size_.Width);
    const float dy = 1.f / static_cast<float>(size_.Height);
    const video::SColor white(255, 255, 255, 255);
    const auto vertex = [&](float x, float y, float u, float v)
    { return video::S3DVertex(x, y, 0.5f, 0.f, 0.f, 1.f, white, u, v); };
    vertices_ = {vertex(-1.f - dx, 1.f + dy, 0.f, 0.f), vertex(1.f - dx, 1.f + dy, 1.f, 0.f),
                 vertex(1.f - dx, -1.f + dy, 1.f, 1.f), vertex(-1.f - dx, -1.f + dy, 0.f, 1.f)};
}

void CKeScreenQuadAligned::draw(video::IVideoDriver* driver) const
{
    static constexpr u16 kIndices[6] = {0, 1, 3, 1, 2, 3};
    static constexpr video::E_TRANSFORMATION_STATE kStates[3] = {video::ETS_WORLD, video::ETS_VIEW,
                                                                 video::ETS_PROJECTION};
    core::matrix4 saved[3];
    for (int i = 0; i < 3; ++i)
    {
        saved[i] = driver->getTransform(kStates[i]);
        driver->setTransform(kStates[i], core::IdentityMatrix);
    }
    driver->drawVertexPrimitiveList(vertices_.data(), 4, kIndices, 2, video::EVT_STANDARD,
                                    scene::EPT_TRIANGLES, video::EIT_16BIT);
    for (int i = 0; i < 3; ++i)
        driver->setTransform(kStates[i], saved[i]);
}
