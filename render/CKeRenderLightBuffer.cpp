/*
 * Accumulates deferred lighting: each light is one additive draw of a shader variant, limited to
 * the pixels its sphere, cone or full-screen quad covers. init() builds the two unit meshes and
 * creates the variants, beginFrame() captures the camera and zeroes the counters, and
 * renderLight() then runs once per light. It picks the variant from light kind and shadow
 * softness, fills the parameters in view space, chooses the shape and ends in finishLight(), which
 * unbinds the per-light textures. Parameter setup and the inside tests share the captured camera
 * state, so it must be current before the first light.
 */
#include "render/CKeRenderLightBuffer.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeScreenQuad.h"
#include "render/KeLightView.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{

// Every value takes a float4 register: scalars go in x.
void setScalar(CKeEffect& effect, const char* name, f32 value)
{
    const float padded[4] = {value, 0, 0, 0};
    effect.setFloatsByName(name, padded, 4);
}
// Indexed by shadow level minus one, since level 0 means no shadow; the order must follow the
// bounds in shadowLevel().
constexpr const char* kShadowMacros[] = {"USE_SH0", "USE_SH1",  "USE_SH2", "USE_SH4",
                                         "USE_SH8", "USE_SH16", "USE_SH32"};
// Indexed by the kind that kindOf() returns, so both must keep the same order.
constexpr const char* kKindMacros[] = {"USE_DISTANT", "USE_POINT", "USE_SPOTLIGHT"};
// Volumes reach a little past the light so their flat faces cover it.
constexpr f32 kVolumeMargin = 1.15f;
// Multiplies the spot's outer half angle, and the limit below is tested after that: 72 degrees
// becomes 79.2 and still gets a cone, 73 becomes 80.3 and falls back to full screen.
constexpr f32 kConeWidening = 1.1f;
// Past this half angle a cone volume grows without bound: full screen.
constexpr f32 kMaxConeVolumeAngle = 80.0f;
constexpr int kShadowSampler = 2;

int kindOf(video::E_LIGHT_TYPE type)
{
    switch (type)
    {
    case video::ELT_DIRECTIONAL:
        return 0;
    case video::ELT_POINT:
        return 1;
    case video::ELT_SPOT:
        return 2;
    default:
        return -1;
    }
}

// Joins a 9 by 9 grid of vertices, with seam and poles duplicated, into 8 * 8 * 2 triangles. The
// flat faces cut inside the unit sphere: the nearest face plane is about 0.906 from the centre,
// which times kVolumeMargin is 1.04, so the scaled mesh still encloses the light's radius.
KeIrrPtr<scene::IMeshBuffer> sphereMesh()
{
    // Latitude rings of 8 segments between the poles, radius 1.
    constexpr int kSegments = 8;
    auto buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
    const video::SColor white(255, 255, 255, 255);
    for (int ring = 0; ring <= kSegments; ++ring)
    {
        const f32 polar = core::PI * f32(ring) / kSegments;
        for (int step = 0; step <= kSegments; ++step)
        {
            const f32 around = 2.0f * core::PI * f32(step) / kSegments;
            const core::vector3df p(std::sin(polar) * std::cos(around), std::cos(polar),
                                    std::sin(polar) * std::sin(around));
            buffer->Vertices.push_back(video::S3DVertex(p, p, white, {0, 0}));
        }
    }
    const u16 row = kSegments + 1;
    for (u16 ring = 0; ring < kSegments; ++ring)
        for (u16 step = 0; step < kSegments; ++step)
        {
            const u16 a = u16(ring * row + step);
            const u16 b = u16(a + row);
            // Outward-facing in Irrlicht's clockwise front faces.
            for (u16 index : {a, u16(a + 1), b, u16(a + 1), u16(b + 1), b})
                buffer->Indices.push_back(index);
        }
    buffer->recalculateBoundingBox();
    return KeIrrPtr<scene::IMeshBuffer>::share(buffer.get());
}

// Apex at the origin, opening along +Z to a base of radius 1 at z = 1,
// closed. The four base corners lie on the circle's circumscribed square so
// the volume covers the round cone.
KeIrrPtr<scene::IMeshBuffer> coneMesh()
{
    constexpr int kSegments = 4;
    auto buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
    const video::SColor white(255, 255, 255, 255);
    // For four segments this is 1 / cos(45 degrees) = 1.414, which with the half-step offset below
    // puts the corners at (1, 1), (-1, 1), (-1, -1) and (1, -1). coneCorners() relies on these
    // positions.
    const f32 corner = 1.0f / std::cos(core::PI / kSegments);
    buffer->Vertices.push_back(video::S3DVertex(0, 0, 0, 0, 0, -1, white, 0, 0));
    buffer->Vertices.push_back(video::S3DVertex(0, 0, 1, 0, 0, 1, white, 0, 0));
    for (int i = 0; i < kSegments; ++i)
    {
        const f32 around = 2.0f * core::PI * (f32(i) + 0.5f) / kSegments;
        buffer->Vertices.push_back(video::S3DVertex(
            corner * std::cos(around), corner * std::sin(around), 1, 0, 0, 1, white, 0, 0));
    }
    for (u16 i = 0; i < kSegments; ++i)
    {
        // Rim vertices start at 2, after the apex and the base centre, and the modulo closes the
        // ring. Sides and base list a and b in opposite order so that both face outwards.
        const u16 a = u16(2 + i);
        const u16 b = u16(2 + (i + 1) % kSegments);
        for (u16 index : {u16(0), b, a})
            buffer->Indices.push_back(index);
        for (u16 index : {u16(1), a, b})
            buffer->Indices.push_back(index);
    }
    buffer->recalculateBoundingBox();
    return KeIrrPtr<scene::IMeshBuffer>::share(buffer.get());
}

// The light pass adds light: one, one blending over Irrlicht's blend base.
void makeAdditive(video::SMaterial& material)
{
    // EMT_ONETEXTURE_BLEND reads its blend factors from this packed value, so it belongs together
    // with kBlendBaseMaterial.
    material.MaterialTypeParam = video::pack_textureBlendFunc(
        video::EBF_ONE, video::EBF_ONE, video::EMFN_MODULATE_1X, video::EAS_NONE);
    // Depth must stay as the geometry left it, because later lights test against it too.
    material.ZWriteEnable = false;
    material.Lighting = false;
}

constexpr int kBlendBaseMaterial = video::EMT_ONETEXTURE_BLEND;
} // namespace

CKeRenderLightBuffer::CKeRenderLightBuffer(IrrlichtDevice* device, IKeVideoDriverExt* driverExt)
    : device_(device), driverExt_(driverExt)
{
}

// Slots are laid out as kind * 8 + level, so a spot light at level 3 is 2 * 8 + 3 = 19. Point
// lights have only level 0, which leaves slots 9 to 15 empty.
int CKeRenderLightBuffer::variantIndex(int kind, int shadowLevel)
{
    if (kind < 0 || kind > 2 || shadowLevel < 0 || shadowLevel >= kShadowLevels)
        return -1;
    if (kind == 1 && shadowLevel != 0)
        return -1;
    return kind * kShadowLevels + shadowLevel;
}

// Returns one more than the number of bounds that fuzz reaches: 0 gives 1, 5 reaches 1, 2 and 4
// and gives 4 (USE_SH4), and 32 or more gives 7.
int CKeRenderLightBuffer::shadowLevel(f32 fuzz)
{
    constexpr f32 kBounds[] = {1, 2, 4, 8, 16, 32};
    int level = 1;
    for (f32 bound : kBounds)
    {
        if (fuzz < bound)
            return level;
        ++level;
    }
    return level;
}

// Accepts the -1 from variantIndex() and returns null for it, which lets renderLight() make one
// check for both a bad index and an empty slot.
CKeEffect* CKeRenderLightBuffer::variant(int index) const
{
    return index >= 0 && index < kVariantCount ? variants_[size_t(index)].get() : nullptr;
}

// Stops at the first failure and returns false, so the object may then hold only some variants. A
// full run creates 17: eight directional, one point and eight spot.
bool CKeRenderLightBuffer::init(CKeEffectManager* effects, const std::string& lightPassFile)
{
    sphere_ = sphereMesh();
    if (!sphere_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: failed to create LightSphereMesh");
        return false;
    }
    cone_ = coneMesh();
    if (!cone_)
    {
        keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: failed to create LightConeMesh");
        return false;
    }
    if (!effects)
    {
        keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: failed to load %s", lightPassFile.c_str());
        return false;
    }
    for (int kind = 0; kind < 3; ++kind)
        for (int level = 0; level < kShadowLevels; ++level)
        {
            const int index = variantIndex(kind, level);
            if (index < 0)
                continue;
            SKeShaderDefine macros[4] = {{kKindMacros[kind], nullptr}};
            if (level > 0)
            {
                macros[1] = {"USE_SHADOW", nullptr};
                macros[2] = {kShadowMacros[level - 1], nullptr};
            }
            variants_[size_t(index)] =
                effects->createEffect(lightPassFile, macros, kBlendBaseMaterial);
            if (!variants_[size_t(index)])
            {
                keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: failed to load %s",
                      lightPassFile.c_str());
                keLog(KE_LOG_ERROR, "%s", effects->getLastError().c_str());
                return false;
            }
        }
    return true;
}

// The counters are reset even without a camera, but the matrices then keep their previous values.
void CKeRenderLightBuffer::beginFrame(scene::ICameraSceneNode* camera, bool mirrored)
{
    counts_ = {};
    mirrored_ = mirrored;
    if (!camera)
        return;
    view_ = camera->getViewMatrix();
    view_.getInverse(viewInverse_);
    viewRotation_ = view_;
    viewRotation_.setTranslation({0, 0, 0});
    cameraPosition_ = camera->getAbsolutePosition();
    cameraNear_ = camera->getNearValue();
    cameraFar_ = camera->getFarValue();
    const core::matrix4& projection = camera->getProjectionMatrix();
    // The inverse projection scales are the view-space half extents at depth 1: with projection[0]
    // = 0.5625 and projection[5] = 1 the ray is (1.778, 1). A zero scale cannot be divided by, so
    // 1 is used.
    viewRay_[0] = projection[0] != 0 ? 1.0f / projection[0] : 1.0f;
    viewRay_[1] = projection[5] != 0 ? 1.0f / projection[5] : 1.0f;
}

// The light is handed over in view space, so position and direction are transformed here and the
// direction normalized again. Without an extension the intensity is 1; it scales red, green and
// blue but not alpha.
void CKeRenderLightBuffer::setLightParameters(CKeEffect& effect, scene::ILightSceneNode* light)
{
    const SKeLightValues values = keLightValues(light);
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    const f32 intensity = ext ? ext->settings().intensity : 1.0f;
    core::vector3df direction = values.direction;
    viewRotation_.rotateVect(direction);
    direction.normalize();
    core::vector3df position = values.position;
    view_.transformVect(position);
    const float viewRay[4] = {viewRay_[0], viewRay_[1], 0, 0};
    const float directionValue[4] = {direction.X, direction.Y, direction.Z, 0};
    const float positionValue[4] = {position.X, position.Y, position.Z, 1};
    const float angles[4] = {std::cos(values.innerCone * core::DEGTORAD),
                             std::cos(values.outerCone * core::DEGTORAD), 0, 0};
    const float color[4] = {values.diffuse.r * intensity, values.diffuse.g * intensity,
                            values.diffuse.b * intensity, values.diffuse.a};
    effect.setFloatsByName("ViewRay", viewRay, 4);
    effect.setFloatsByName("LightDirection", directionValue, 4);
    effect.setFloatsByName("LightPosition", positionValue, 4);
    setScalar(effect, "LightFalloff", f32(values.falloff));
    setScalar(effect, "LightRadius", values.radius);
    setScalar(effect, "LightRadius2", values.effectiveRadius);
    effect.setFloatsByName("SpotlightAngles", angles, 4);
    effect.setFloatsByName("LightColor", color, 4);
}

void CKeRenderLightBuffer::setShadowParameters(CKeEffect& effect, scene::ILightSceneNode* light,
                                               video::ITexture* shadowMap,
                                               const core::matrix4& shadowViewProj, f32 shadowFar)
{
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    const SKeLightSettings settings = ext ? ext->settings() : SKeLightSettings();
    // Matrices apply right to left: the inverse view takes a view-space point back to the world,
    // then the shadow matrix takes it into the light's clip space.
    effect.setMatrixByName("ShadowWorldViewProj", shadowViewProj * viewInverse_);
    setScalar(effect, "ShadowMaxD", shadowFar);
    const float shadow[4] = {settings.shadowColor.r * settings.intensity,
                             settings.shadowColor.g * settings.intensity,
                             settings.shadowColor.b * settings.intensity, settings.shadowColor.a};
    effect.setFloatsByName("ShadowColor", shadow, 4);
    const core::dimension2du size = shadowMap->getSize();
    const float mapSize[4] = {f32(size.Width), f32(size.Height), 0, 0};
    effect.setFloatsByName("ShadowMapSize", mapSize, 4);
    SKeFxSampler sampler;
    sampler.wrapU = sampler.wrapV = video::ETC_CLAMP_TO_BORDER;
    sampler.bilinear = false;
    if (!effect.setTextureByName("ShadowMap", shadowMap, sampler.flags()))
        keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: no shader texture parameter ShadowMap");
    // An override of 50 reaches the shader as 0.0005, and an override replaces the light's own
    // value even when it is 0.
    const f32 epsilon = epsilonOverride_ ? *epsilonOverride_ : settings.shadowEpsilon;
    setScalar(effect, "ShadowEpsilon", epsilon * 0.00001f);
}

// Returns false without drawing for a null light, an unknown type or a variant that isn't loaded.
// Otherwise it picks one shape, with the full-screen quad as the fallback whenever a volume can't
// be used.
bool CKeRenderLightBuffer::renderLight(video::ITexture* target, scene::ILightSceneNode* light,
                                       video::ITexture* shadowMap,
                                       const core::matrix4& shadowViewProj, f32 shadowNear,
                                       f32 shadowFar)
{
    (void)shadowNear;
    if (!light)
        return false;
    const SKeLightValues values = keLightValues(light);
    const int kind = kindOf(values.type);
    if (kind < 0)
    {
        keLog(KE_LOG_ERROR, "CKeRenderLightBuffer: wrong light type");
        return false;
    }
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    // Point lights have no shadow variants, so a map passed for one is ignored.
    const bool shadowed = shadowMap && kind != 1;
    const int level = shadowed ? shadowLevel(ext ? ext->settings().shadowFuzz : 0.0f) : 0;
    CKeEffect* effect = variant(variantIndex(kind, level));
    if (!effect)
        return false;
    if (target && driverExt_)
        driverExt_->setRenderTarget(target, false, false, video::SColor(0));
    setLightParameters(*effect, light);
    if (shadowed)
    {
        setShadowParameters(*effect, light, shadowMap, shadowViewProj, shadowFar);
        ++counts_.shadowed;
    }
    const bool projected =
        kind == 2 && setProjectionImage(*effect, light, shadowed ? &shadowViewProj : nullptr);

    // Every light is bounded by a volume but the directional one; a volume
    // the camera is inside of is drawn by its far faces when the depth
    // allows and those cannot pass the far plane.
    const f32 reach = kVolumeMargin * values.effectiveRadius;
    if (kind == 1)
    {
        // Subtracting the near distance counts the camera as inside slightly early, since the near
        // plane may already cut the near faces open: with reach 115 and near 1, a camera 115.5
        // away is inside.
        const f32 cameraDistance = cameraPosition_.getDistanceFrom(values.position) - cameraNear_;
        const bool inside = cameraDistance <= reach;
        if (!inside || (depthBounded_ && beforeFarPlane(values.position, reach)))
        {
            drawSphereVolume(*effect, values.position, reach, inside);
            ++counts_.spheres;
            counts_.fromInside += inside ? 1 : 0;
            return finishLight(*effect, shadowed, projected);
        }
    }
    else if (kind == 2 && values.outerCone * kConeWidening < kMaxConeVolumeAngle)
    {
        // With a reach of 100 and an outer angle of 30 degrees, the base radius is 100 * tan(33) =
        // 64.9, its corners are 91.8 from the axis, and the bounding sphere below gets radius
        // sqrt(2500 + 8434) = 104.6.
        const f32 baseRadius = reach * std::tan(kConeWidening * values.outerCone * core::DEGTORAD);
        // The cone's bounding sphere: centred half way along, reaching the
        // base's corners.
        const f32 corner = baseRadius / std::cos(core::PI / 4);
        const core::vector3df centre = values.position + values.direction * (reach * 0.5f);
        const f32 bound = std::sqrt(reach * reach * 0.25f + corner * corner);
        // The bounding sphere is loose round a long cone: a cone wholly
        // between the clip planes is seen from outside as well.
        const bool inside = cameraPosition_.getDistanceFrom(centre) - cameraNear_ <= bound &&
                            !betweenClipPlanes(coneCorners(values.position, values.direction,
                                                           reach, baseRadius));
        if (!inside || (depthBounded_ && beforeFarPlane(centre, bound)))
        {
            drawConeVolume(*effect, values.position, values.direction, reach, baseRadius, inside);
            ++counts_.cones;
            counts_.fromInside += inside ? 1 : 0;
            return finishLight(*effect, shadowed, projected);
        }
    }
    // Reached by directional lights, by spots too wide for a cone, and by volumes around the
    // camera that depth can't bound or that may cross the far plane.
    drawFullScreen(*effect);
    ++counts_.fullScreen;
    return finishLight(*effect, shadowed, projected);
}

bool CKeRenderLightBuffer::finishLight(CKeEffect& effect, bool shadowed, bool projected)
{
    // The next light may render into this same shadow map, so it must not stay bound as an input.
    if (shadowed)
        effect.setTextureByName("ShadowMap", nullptr, 0);
    if (projected)
        effect.setTextureByName("ProjectionImage", nullptr, 0);
    return true;
}

// ProjectionImageOn is written on both paths because lights share a variant, and the last spot's
// value could otherwise carry over. A shadowed light reuses its shadow matrix, so
// ShadowWorldViewProj gets the value setShadowParameters() already set; an unshadowed one derives
// a matrix from the light's own view.
bool CKeRenderLightBuffer::setProjectionImage(CKeEffect& effect, scene::ILightSceneNode* light,
                                              const core::matrix4* shadowViewProj)
{
    const CKeLightSceneNodeExt* ext = keFindLightExt(light);
    video::ITexture* image = ext ? ext->getProjectionImage() : nullptr;
    std::optional<core::matrix4> viewProj;
    if (image && shadowViewProj)
        viewProj = *shadowViewProj;
    else if (image)
        if (const std::optional<SKeLightView> view =
                keLightShadowView(light, device_->getSceneManager()->getActiveCamera()))
            viewProj = view->projection * view->view;
    setScalar(effect, "ProjectionImageOn", viewProj ? 1.0f : 0.0f);
    if (!viewProj)
        return false;
    effect.setMatrixByName("ShadowWorldViewProj", *viewProj * viewInverse_);
    SKeFxSampler sampler;
    sampler.wrapU = sampler.wrapV = video::ETC_CLAMP_TO_BORDER;
    effect.setTextureByName("ProjectionImage", image, sampler.flags());
    ++counts_.projected;
    return true;
}

// Uses distance rather than view depth, which is the stricter test because depth never exceeds
// distance: 2900 away with radius 115 fails against a far value of 3000, giving the full-screen
// quad.
bool CKeRenderLightBuffer::beforeFarPlane(const core::vector3df& centre, f32 radius) const
{
    return cameraPosition_.getDistanceFrom(centre) + radius < cameraFar_;
}

void CKeRenderLightBuffer::drawFullScreen(CKeEffect& effect)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    // On the far plane, where the cleared depth is: only pixels that the
    // geometry pass drew on come nearer, and nothing else can be lit.
    CKeScreenQuad quad(depthBounded_ ? 1.0f : 0.0f);
    if (!effect.getPassMaterial(0, 0, quad.material, true))
        return;
    makeAdditive(quad.material);
    quad.material.ZBuffer = depthBounded_ ? video::ECFN_GREATER : video::ECFN_ALWAYS;
    quad.material.BackfaceCulling = false;
    SKePassUse use;
    use.effect = &effect;
    if (driverExt_)
        driverExt_->setBorderColor(kShadowSampler, video::SColor(255, 255, 255, 255));
    {
        KePassUseScope scope(quad.material, use);
        driver->setMaterial(quad.material);
        effect.bindExtraLayers(use);
        quad.draw(driver);
    }
    if (driverExt_)
        driverExt_->setBorderColor(kShadowSampler, video::SColor(0));
}

void CKeRenderLightBuffer::drawVolume(CKeEffect& effect, scene::IMeshBuffer& mesh,
                                      const core::matrix4& world, bool inside)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    video::SMaterial material;
    if (!effect.getPassMaterial(0, 0, material, true))
        return;
    makeAdditive(material);
    // From outside, the near faces cover the light where nothing hides
    // them. From inside, every view ray leaves through a far face: the
    // pixels whose surface lies before it are the ones the light may reach
    // (this also skips the empty background). A mirrored view turns the
    // winding round.
    material.ZBuffer = inside ? video::ECFN_GREATEREQUAL : video::ECFN_LESSEQUAL;
    // Back faces are culled from outside in a normal view and from inside in a mirrored one; the
    // other two cases cull front faces. Either way only one layer of the convex mesh shades each
    // pixel, so no light is added twice.
    const bool cullBack = inside == mirrored_;
    material.BackfaceCulling = cullBack;
    material.FrontfaceCulling = !cullBack;
    SKePassUse use;
    use.effect = &effect;
    // The world transform is driver-wide state, so it is saved here. It is restored only after the
    // debug wireframe, which needs the volume's placement too.
    const core::matrix4 savedWorld = driver->getTransform(video::ETS_WORLD);
    driver->setTransform(video::ETS_WORLD, world);
    if (driverExt_)
        driverExt_->setBorderColor(kShadowSampler, video::SColor(255, 255, 255, 255));
    {
        KePassUseScope scope(material, use);
        driver->setMaterial(material);
        effect.bindExtraLayers(use);
        driver->drawMeshBuffer(&mesh);
    }
    if (driverExt_)
        driverExt_->setBorderColor(kShadowSampler, video::SColor(0));
    if (debug_)
    {
        video::SMaterial wire;
        wire.Lighting = false;
        wire.Wireframe = true;
        wire.ZBuffer = video::ECFN_LESSEQUAL;
        wire.ZWriteEnable = false;
        wire.BackfaceCulling = false;
        driver->setMaterial(wire);
        driver->drawMeshBuffer(&mesh);
    }
    driver->setTransform(video::ETS_WORLD, savedWorld);
}

void CKeRenderLightBuffer::drawSphereVolume(CKeEffect& effect, const core::vector3df& centre,
                                            f32 radius, bool inside)
{
    core::matrix4 world;
    world.setScale(radius);
    world.setTranslation(centre);
    drawVolume(effect, *sphere_, world, inside);
}

// Goes through the same conePlacement() as the drawn mesh, so betweenClipPlanes() tests the volume
// that is really rendered. The placement maps the origin to the apex, so that corner is taken
// directly.
std::array<core::vector3df, 5> CKeRenderLightBuffer::coneCorners(const core::vector3df& apex,
                                                                 const core::vector3df& direction,
                                                                 f32 length, f32 baseRadius)
{
    const core::matrix4 place = conePlacement(apex, direction, length, baseRadius);
    std::array<core::vector3df, 5> corners{};
    corners[0] = apex;
    // The mesh's base corners lie on its circumscribed square.
    const f32 sides[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (size_t i = 0; i < 4; ++i)
    {
        corners[i + 1] = {sides[i][0], sides[i][1], 1};
        place.transformVect(corners[i + 1]);
    }
    return corners;
}

bool CKeRenderLightBuffer::betweenClipPlanes(const std::array<core::vector3df, 5>& points) const
{
    // Each point is copied because transformVect() changes it in place; a point exactly on a plane
    // counts as outside.
    for (core::vector3df point : points)
    {
        view_.transformVect(point);
        if (point.Z <= cameraNear_ || point.Z >= cameraFar_)
            return false;
    }
    return true;
}

// Scales first, then places: the base corner (1, 1, 1) becomes (baseRadius, baseRadius, length),
// then turns along the direction and moves to the apex. Expects a unit direction, since the up
// test compares its Y with 0.999.
core::matrix4 CKeRenderLightBuffer::conePlacement(const core::vector3df& apex,
                                                  const core::vector3df& direction, f32 length,
                                                  f32 baseRadius)
{
    core::matrix4 scale;
    scale.setScale({baseRadius, baseRadius, length});
    // The inverse of a view from the apex along the direction places the
    // cone's +Z there.
    const core::vector3df up =
        std::fabs(direction.Y) > 0.999f ? core::vector3df(0, 0, 1) : core::vector3df(0, 1, 0);
    // With up parallel to the direction this matrix would have no sideways axis, which is why a
    // light pointing straight down, (0, -1, 0), gets Z as up.
    core::matrix4 view;
    view.buildCameraLookAtMatrixLH(apex, apex + direction, up);
    core::matrix4 place;
    view.getInverse(place);
    return place * scale;
}

void CKeRenderLightBuffer::drawConeVolume(CKeEffect& effect, const core::vector3df& apex,
                                          const core::vector3df& direction, f32 length,
                                          f32 baseRadius, bool inside)
{
    drawVolume(effect, *cone_, conePlacement(apex, direction, length, baseRadius), inside);
}
