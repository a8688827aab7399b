/*
 * Runs one emitter and draws its live particles as camera-facing quads. In each frame OnAnimate
 * passes the emitter the node's transform and the camera position, steps it and notes the clock in
 * seconds. render then copies the particle records and passes them on with the view axes, that
 * clock and the surface's settings. OnAnimate has to come before render, because the shader
 * measures a particle's age from the noted clock. Colour, size, rotation, gradients and blend mode
 * live in the surface. The free functions supply the shader material, the default image and the
 * closed gradients.
 */
#include "particles/CKeParticleSystemSceneNode.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "render/CKeSceneNodeExt.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <cmath>

using namespace irr;

namespace
{
// Each sprite is a quad around its particle, turned to the camera; it fades
// out over its life.
constexpr const char* kVertexShader = R"(#version 120
attribute vec3 inParticlePosition;
attribute vec3 inParticleLife;
attribute vec3 inParticleVelocity;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
uniform float uTime;
uniform float uSize;
uniform float uRotation;
uniform vec4 uColor;
uniform int uColorKeyCount;
uniform float uColorKeyPositions[9];
uniform vec4 uColorKeyValues[9];
uniform int uSizeKeyCount;
uniform float uSizeKeyPositions[9];
uniform float uSizeKeyValues[9];
varying vec2 vCorner;
varying vec4 vColor;

// Piecewise linear over the keys, held flat before the first and after the last.
vec4 colorAt(float t)
{
    vec4 value = uColorKeyValues[0];
    for (int i = 1; i < 9; ++i)
    {
        if (i >= uColorKeyCount || t < uColorKeyPositions[i - 1])
            break;
        float span = max(uColorKeyPositions[i] - uColorKeyPositions[i - 1], 0.0001);
        value = mix(uColorKeyValues[i - 1], uColorKeyValues[i],
                    clamp((t - uColorKeyPositions[i - 1]) / span, 0.0, 1.0));
    }
    return value;
}

float sizeAt(float t)
{
    float value = uSizeKeyValues[0];
    for (int i = 1; i < 9; ++i)
    {
        if (i >= uSizeKeyCount || t < uSizeKeyPositions[i - 1])
            break;
        float span = max(uSizeKeyPositions[i] - uSizeKeyPositions[i - 1], 0.0001);
        value = mix(uSizeKeyValues[i - 1], uSizeKeyValues[i],
                    clamp((t - uSizeKeyPositions[i - 1]) / span, 0.0, 1.0));
    }
    return value;
}

void main()
{
    vec2 corner = gl_Vertex.xy;
    float life = max(inParticleLife.y - inParticleLife.x, 0.0001);
    float age = clamp((uTime - inParticleLife.x) / life, 0.0, 1.0);
    float percent = age * 100.0;
    float size = uSizeKeyCount > 0 ? sizeAt(percent) : uSize;
    vec2 offset = corner - 0.5;
    float c = cos(uRotation), s = sin(uRotation);
    offset = vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
    vec3 world = inParticlePosition + (uRight * offset.x + uUp * offset.y) * size;
    gl_Position = uViewProjection * vec4(world, 1.0);
    vCorner = corner;
    vColor = uColorKeyCount > 0 ? colorAt(percent) : uColor;
    // Without a colour gradient the sprite fades out over its life.
    if (uColorKeyCount == 0)
        vColor.a *= 1.0 - age * age;
}
)";

// Multiplies colour by alpha after sampling, which the "one" source factor relies on. A white
// texel of alpha 0.5 under colour (1, 0.5, 0, 1) gives (0.5, 0.25, 0, 0.5), and alpha 0 gives
// black, which adds nothing.
constexpr const char* kPixelShader = R"(#version 120
uniform sampler2D uImage;
varying vec2 vCorner;
varying vec4 vColor;
void main()
{
    vec4 colour = texture2D(uImage, vCorner) * vColor;
    colour.rgb *= colour.a;
    gl_FragColor = colour;
}
)";

// Indexed by the additive flag: false picks the first name, true the second.
constexpr const char* kMaterialNames[2] = {"KeParticleAlpha", "KeParticleAdditive"};

// The image's side in pixels.
constexpr int kDefaultImageSide = 64;
} // namespace

s32 keParticleMaterialType(video::IVideoDriver* driver, bool additive)
{
    // Found by name, so every node of a driver shares one pair and a new
    // driver makes its own.
    const char* name = kMaterialNames[additive];
    // A renderer may have no name, so null is ruled out before the string_view is built from it.
    // The index found is itself the material type.
    for (u32 i = 0; i < driver->getMaterialRendererCount(); ++i)
        if (const char* existing = driver->getMaterialRendererName(i);
            existing && std::string_view(existing) == name)
            return s32(i);
    video::IGPUProgrammingServices* gpu = driver->getGPUProgrammingServices();
    // The shader sources are GLSL, so every driver other than OpenGL gets -1 here and the node
    // falls back to a fixed material type.
    if (!gpu || driver->getDriverType() != video::EDT_OPENGL)
        return -1;
    // Premultiplied colour: "one, one minus source alpha" blends it over,
    // the additive type adds it.
    const s32 type = gpu->addHighLevelShaderMaterial(
        kVertexShader, "main", video::EVST_VS_2_0, kPixelShader, "main", video::EPST_PS_2_0,
        nullptr, additive ? video::EMT_TRANSPARENT_ADD_COLOR : video::EMT_ONETEXTURE_BLEND, 0);
    // A failed build registers no name, so nothing is remembered: the next call searches, builds
    // and logs again.
    if (type < 0)
    {
        keLogError("CKeParticleSystemSceneNode: failed to build the particle shader");
        return -1;
    }
    // The name is what the search above finds on later calls. Without it each call would add
    // another renderer to the driver.
    driver->setMaterialRendererName(type, name);
    return type;
}

// Alpha is (1 - r²)² with r the distance from the centre, 1 at the rim. For side 64, pixel (31,
// 31) has r² of about 0.0005 and rounds to alpha 255, while pixel (0, 0) lies beyond the rim and
// gets 0.
std::vector<uint32_t> keDefaultParticlePixels(int side)
{
    std::vector<uint32_t> pixels(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Takes the pixel's centre and maps it to -1..1, so the spot is symmetric: for side
            // 64, x = 0 gives -0.984 and x = 63 gives 0.984.
            const float dx = (float(x) + 0.5f) / float(side) * 2.f - 1.f;
            const float dy = (float(y) + 0.5f) / float(side) * 2.f - 1.f;
            // The clamp matters because the falloff is a square and rises again past r = 1:
            // unclamped, the corner of a 64-pixel image would have r² = 1.94 and an alpha of about
            // 224.
            const float r = std::min(1.f, std::sqrt(dx * dx + dy * dy));
            // Smooth to zero at the rim, so no square edge ever shows.
            const float a = (1.f - r * r) * (1.f - r * r);
            // The cast comes before the shift because 255 << 24 does not fit a signed 32-bit
            // integer. Colour stays white even where alpha is 0, so texture filtering cannot pull
            // dark texels into the rim.
            pixels[size_t(y) * size_t(side) + size_t(x)] =
                uint32_t(std::lround(a * 255.f)) << 24 | 0x00FFFFFFu;
        }
    return pixels;
}

video::ITexture* keDefaultParticleTexture(video::IVideoDriver* driver)
{
    // A texture already registered under this name wins, whatever it shows.
    if (video::ITexture* existing = driver->findTexture(KE_DEFAULT_PARTICLE_IMAGE))
        return existing;
    std::vector<uint32_t> pixels = keDefaultParticlePixels(kDefaultImageSide);
    // The first false makes Irrlicht copy the pixels, so the local vector may go away when the
    // function returns.
    video::IImage* image = driver->createImageFromData(
        video::ECF_A8R8G8B8, core::dimension2du(kDefaultImageSide, kDefaultImageSide),
        pixels.data(), false, false);
    if (!image)
        return nullptr;
    video::ITexture* texture = driver->addTexture(KE_DEFAULT_PARTICLE_IMAGE, image);
    // Gives up the reference from createImageFromData. The texture belongs to the driver, so
    // callers must not drop it.
    image->drop();
    return texture;
}

namespace
{
// The time the particles' birth and death are counted in, for effects.
constexpr const char* kTimeParameter = "ParticleTime";

// The surface's sprite settings as the built-in program takes them.
SKeSpriteDraw spriteDraw(const SKeParticleShading& shading)
{
    SKeSpriteDraw draw;
    draw.size = shading.size;
    draw.rotation = shading.rotation;
    draw.color = {shading.color[0], shading.color[1], shading.color[2], shading.color[3]};
    // The clamped count is both what gets copied and what the shader is told, so it never reads a
    // key that was not filled in. A count of 0 selects the flat colour, and likewise the flat size
    // below.
    draw.colorKeyCount = std::min(shading.colorKeyCount, KE_SPRITE_GRADIENT_KEYS);
    for (int k = 0; k < draw.colorKeyCount; ++k)
    {
        // Positions are percent of life, 0 to 100, since the shader looks them up with age * 100.
        draw.colorKeyPositions[k] = shading.colorKeyParams[size_t(k)];
        for (size_t c = 0; c < 4; ++c)
            draw.colorKeyValues[k][c] = shading.colorKeyValues[size_t(k)][c];
    }
    draw.sizeKeyCount = std::min(shading.sizeKeyCount, KE_SPRITE_GRADIENT_KEYS);
    for (int k = 0; k < draw.sizeKeyCount; ++k)
    {
        draw.sizeKeyPositions[k] = shading.sizeKeyParams[size_t(k)];
        draw.sizeKeyValues[k] = shading.sizeKeyValues[size_t(k)];
    }
    return draw;
}
} // namespace

void CKeParticleSystemSceneNode::setColorGradient(std::span<const SKeGradientKey> keys)
{
    // The node keeps the list with its closing key, so getColorGradient returns one key more than
    // was set, unless the input was empty or had over eight keys.
    colorKeys_ = keGradientWithClosingKey(keys);
    surface_->setColorGradient(colorKeys_);
}

void CKeParticleSystemSceneNode::setSizeGradient(std::span<const SKeGradientKey> keys)
{
    sizeKeys_ = keGradientWithClosingKey(keys);
    surface_->setSizeGradient(sizeKeys_);
}

std::vector<SKeGradientKey> keGradientWithClosingKey(std::span<const SKeGradientKey> keys)
{
    // Keys past the eighth are dropped without notice, and an empty input stays empty, with no
    // closing key.
    std::vector<SKeGradientKey> out(
        keys.begin(), keys.begin() + std::min(keys.size(), size_t(KE_GRADIENT_MAX_KEYS)));
    if (!out.empty())
    {
        // With a last key at 40 the closing key sits at 140. At 70 percent of life the shader
        // mixes two equal values, so the last value holds until death.
        SKeGradientKey closing = out.back();
        closing.parameter += 100.f;
        out.push_back(closing);
    }
    return out;
}

CKeParticleSystemSceneNode::CKeParticleSystemSceneNode(scene::ISceneNode* parent,
                                                       scene::ISceneManager* manager, s32 id,
                                                       KeIrrPtr<CKeFxEmitter> emitter,
                                                       IKeVideoDriverExt* driverExt)
    : ISceneNode(parent, manager, id), emitter_(std::move(emitter)), driverExt_(driverExt),
      surface_(KeIrrPtr<CKeSurfaceLightwaveHV>::adopt(new CKeSurfaceLightwaveHV()))
{
    material_.Lighting = false;
    material_.ZWriteEnable = false;
    material_.BackfaceCulling = false;
    // Read by the one-texture blend type that the alpha-blended shader is built on. The factors
    // must match the premultiplied output of the pixel shader: with source alpha instead of one,
    // alpha would be applied twice.
    material_.MaterialTypeParam =
        video::pack_textureBlendFunc(video::EBF_ONE, video::EBF_ONE_MINUS_SRC_ALPHA,
                                     video::EMFN_MODULATE_1X, video::EAS_TEXTURE);
    useBuiltInMaterial();
    // The extension rides on the node like any mesh node's, so renderers
    // and binds find the surface and the effect the same way.
    auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(this));
    // The node's animator list takes its own reference, which keeps the extension alive after the
    // local pointer ends. Removing the animators removes the extension too, so users of getNodeExt
    // must check for null.
    addAnimator(ext.get());
    ext->setSurface(0, surface_.get());
    // Particles fly anywhere: the node is never culled by a box.
    setAutomaticCulling(scene::EAC_OFF);
}

video::SMaterial& CKeParticleSystemSceneNode::getMaterial(u32)
{
    // The index is ignored, as there is a single material. Callers get a live reference and may
    // change it, which is why render sets culling and depth writing again.
    return material_;
}

IKeSceneNodeExt* CKeParticleSystemSceneNode::getNodeExt() const
{
    return keFindNodeExt(this);
}

CKeEffect* CKeParticleSystemSceneNode::spriteEffect() const
{
    const IKeSceneNodeExt* ext = getNodeExt();
    // Null means either no extension or no effect on it; in both cases the built-in material
    // applies.
    return ext ? ext->getEffect(0) : nullptr;
}

void CKeParticleSystemSceneNode::setAdditive(bool additive)
{
    setBlendMode(int(additive ? EKeSpriteBlend::Add : EKeSpriteBlend::Alpha));
}

void CKeParticleSystemSceneNode::setBlendMode(int mode)
{
    // The mode has to be stored first, because useBuiltInMaterial reads it back through
    // isAdditive. With an effect set, the material type is left alone.
    surface_->setBlendMode(mode);
    if (!spriteEffect())
        useBuiltInMaterial();
}

void CKeParticleSystemSceneNode::useBuiltInMaterial()
{
    const bool additive = isAdditive();
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    const s32 type = keParticleMaterialType(driver, additive);
    // Without the sprite shader (-1) the matching fixed Irrlicht type is used, so the transparency
    // check in OnRegisterSceneNode still has a usable type.
    material_.MaterialType = type >= 0  ? video::E_MATERIAL_TYPE(type)
                             : additive ? video::EMT_TRANSPARENT_ADD_COLOR
                                        : video::EMT_TRANSPARENT_ALPHA_CHANNEL;
}

void CKeParticleSystemSceneNode::setSpriteColor(const video::SColorf& color)
{
    // Passes on red, green and blue; the alpha of the argument is not used.
    surface_->setColor({color.r, color.g, color.b});
}

video::SColorf CKeParticleSystemSceneNode::getSpriteColor() const
{
    const std::array<float, 4>& c = surface_->getParticleShading().color;
    return {c[0], c[1], c[2], c[3]};
}

void CKeParticleSystemSceneNode::setImage(video::ITexture* texture)
{
    // The image goes to the surface, which effects read, and to texture slot 0, which the built-in
    // program samples. A null texture empties the slot, and the next render that draws fills it
    // with the default image.
    surface_->setClipTexture(texture);
    material_.setTexture(0, texture);
    if (IKeSceneNodeExt* ext = getNodeExt())
        ext->setSurface(0, surface_.get());
}

void CKeParticleSystemSceneNode::OnRegisterSceneNode()
{
    if (!IsVisible)
        return;
    video::IMaterialRenderer* renderer =
        SceneManager->getVideoDriver()->getMaterialRenderer(material_.MaterialType);
    // Transparent nodes are drawn after the solid ones, so sprites blend over a finished
    // background. A type with no renderer goes to the solid pass.
    SceneManager->registerNodeForRendering(this, renderer && renderer->isTransparent()
                                                     ? scene::ESNRP_TRANSPARENT
                                                     : scene::ESNRP_SOLID);
    ISceneNode::OnRegisterSceneNode();
}

void CKeParticleSystemSceneNode::OnAnimate(u32 timeMs)
{
    if (!IsVisible)
        return;
    // Must come first: it runs the animators and updates AbsoluteTransformation. Otherwise the
    // emitter would be given last frame's position.
    ISceneNode::OnAnimate(timeMs);
    emitter_->setTransform(AbsoluteTransformation);
    if (scene::ICameraSceneNode* camera = SceneManager->getActiveCamera())
    {
        const core::vector3df eye = camera->getAbsolutePosition();
        emitter_->setEyePosition(eye.X, eye.Y, eye.Z);
    }
    // Placing points replaces the simulation step, so no births or forces run while a static mesh
    // is set.
    if (staticMesh_)
        emitter_->placeAtMeshPoints(staticMesh_.get(), timeMs);
    else
        emitter_->update(timeMs);
    // The same clock the emitter was stepped with, in seconds. At 2500 ms a particle born at 2.0
    // and dying at 4.0 is at 25 percent of its life, and without a colour gradient its alpha is
    // scaled by 1 - 0.25² = 0.9375.
    nowSeconds_ = float(timeMs) / 1000.f;
}

void CKeParticleSystemSceneNode::setStaticMesh(scene::IMesh* mesh)
{
    staticMesh_ = KeIrrPtr<scene::IMesh>::share(mesh);
    // Placed points live until the next placement, so going back to simulating has to clear them.
    // A new mesh needs no reset, as the next OnAnimate replaces every particle.
    if (!mesh)
        emitter_->reset();
}

void CKeParticleSystemSceneNode::setVisible(bool visible)
{
    // A hidden emitter gives the shared pool back to the others; a private
    // pool keeps its particles where they were.
    if (!visible && emitter_->usesSharedPool())
        emitter_->reset();
    // Compares with the old IsVisible, so it must run before the base call overwrites it. Showing
    // a node that is already visible must not restart the clock, or the next update would bear no
    // particles.
    if (visible && !IsVisible)
        emitter_->restartClock();
    ISceneNode::setVisible(visible);
}

void CKeParticleSystemSceneNode::prepareEffect(CKeEffect& effect)
{
    if (const int time = effect.getParameterIndex(kTimeParameter); time >= 0)
        effect.setFloat(time, nowSeconds_);
}

void CKeParticleSystemSceneNode::render()
{
    // Cleared before the early return, so a frame that draws nothing reports 0.
    lastDrawCalls_ = 0;
    const uint32_t n = std::min(emitter_->getLiveCount(), KE_PARTICLE_DRAW_LIMIT);
    if (n == 0 || !driverExt_)
        return;
    // Grows to at most 65536 records of 36 bytes, about 2.4 MB. As a member, the buffer keeps its
    // memory between frames.
    records_.resize(size_t(n) * KE_PARTICLE_RECORD_FLOATS);
    emitter_->copyParticles(records_.data(), n);

    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    const core::matrix4& view = driver->getTransform(video::ETS_VIEW);
    CKeEffect* effect = spriteEffect();
    // The time must be set before the empty triangle below, which binds the effect's constants.
    if (effect)
        prepareEffect(*effect);
    // A surface without an image of its own shows the default one.
    if (!material_.getTexture(0))
        material_.setTexture(0, keDefaultParticleTexture(driver));
    // Sprites face the camera from either side and never hide each other.
    material_.BackfaceCulling = false;
    material_.ZWriteEnable = false;
    // Particle positions are already in world space, so the node's own transform must not be
    // applied a second time.
    driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    driver->setMaterial(material_);
    // Irrlicht applies a material when it next draws: a triangle of no area
    // makes it bind the sprite program (the effect's, with its constants)
    // and the images.
    const video::S3DVertex nothing[3];
    const u16 order[3] = {0, 1, 2};
    driver->drawVertexPrimitiveList(nothing, 3, order, 1, video::EVT_STANDARD, scene::EPT_TRIANGLES,
                                    video::EIT_16BIT);

    SKeSpriteDraw draw = spriteDraw(surface_->getParticleShading());
    // Irrlicht applies the right-hand matrix first: view, then projection.
    draw.viewProjection = driver->getTransform(video::ETS_PROJECTION) * view;
    // The camera's right and up axes in world space, read across the view matrix's rotation part,
    // whose inverse is its transpose. An identity view gives (1, 0, 0) and (0, 1, 0).
    draw.right.set(view[0], view[4], view[8]);
    draw.up.set(view[1], view[5], view[9]);
    draw.time = nowSeconds_;
    // A negative result counts as no draw calls.
    lastDrawCalls_ = std::max(0, driverExt_->drawSpriteInstances(records_.data(), n, draw));
}
