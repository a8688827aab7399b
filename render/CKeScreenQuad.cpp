#include "render/CKeScreenQuad.h"

namespace
{

// Restores the three transforms a screen quad replaces.
class KeTransformScope
{
public:
    explicit KeTransformScope(irr::video::IVideoDriver* driver) : driver_(driver)
    {
        for (int i = 0; i < 3; ++i)
            saved_[i] = driver->getTransform(kStates[i]);
        for (auto state : kStates)
            driver->setTransform(state, irr::core::IdentityMatrix);
    }
    ~KeTransformScope()
    {
        for (int i = 0; i < 3; ++i)
            driver_->setTransform(kStates[i], saved_[i]);
    }
    KeTransformScope(const KeTransformScope&) = delete;
    KeTransformScope& operator=(const KeTransformScope&) = delete;

private:
    static constexpr irr::video::E_TRANSFORMATION_STATE kStates[3] = {
        irr::video::ETS_WORLD, irr::video::ETS_VIEW, irr::video::ETS_PROJECTION};
    irr::video::IVideoDriver* driver_;
    irr::core::matrix4 saved_[3];
};

} // namespace

CKeScreenQuad::CKeScreenQuad(float depth)
{
    const irr::core::vector3df normal(0, 0, 1);
    const irr::video::SColor colour(0);
    const auto vertex = [&](float x, float y, float u, float v)
    { return irr::video::S3DVertex(x, y, depth, normal.X, normal.Y, normal.Z, colour, u, v); };
    // The quad over clip space [-1, 1] with its texture coordinates running
    // 0 to 1, drawn three times as large: GL moves every draw half a pixel
    // right and down (CKeGLVideoDriverExt.h), which would leave the top row
    // and left column uncovered. The coordinates continue linearly, so the
    // target itself sees exactly the quad's values.
    vertices_ = {vertex(-3, -3, -1, 2), vertex(-3, 3, -1, -1), vertex(3, 3, 2, -1),
                 vertex(3, -3, 2, 2),   vertex(-3, -3, -1, 2), vertex(3, 3, 2, -1)};
    material.ZBuffer = irr::video::ECFN_ALWAYS;
    material.Lighting = false;
    material.ZWriteEnable = false;
}

void CKeScreenQuad::draw(irr::video::IVideoDriver* driver) const
{
    static constexpr irr::u16 kIndices[6] = {0, 1, 2, 3, 4, 5};
    KeTransformScope transforms(driver);
    driver->drawVertexPrimitiveList(vertices_.data(), 6, kIndices, 2, irr::video::EVT_STANDARD,
                                    irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
}

