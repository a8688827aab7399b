// Which effect variant a surface asks for: one macro per feature of its
// channels and of the drawn node, the base material, and the limits of the
// caller's macro array.
#include "effects/CKeSurfaceLightwave.h"
#include "effects/CKeSurfaceLightwaveHV.h"
#include "effects/CKeSurfaceManager.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using irr::video::ITexture;

// What one call of compileParameters brings back. The macro names keep the order in which the
// surface wrote them, and they stay empty when the call fails. baseMaterial starts at -1, so a
// surface that never writes it cannot pass for one that chose 0.
struct SMacroResult
{
    bool ok = false;
    std::vector<std::string> macros;
    int baseMaterial = -1;
};

// Runs the surface against an array of a chosen size and turns the answer into strings that
// compare easily. count goes in as the room available and comes out as the number of macros, not
// counting the end pair. A null node stands for a surface asked without a drawn node.
SMacroResult compileParameters(const IKeSurface& surface, const SKeSurfaceNodeFacts* node,
                               int capacity = 40)
{
    // Each pair starts as "junk", so the null definitions and the null end pair checked below can
    // only come from the surface. With zeroed memory a forgotten end pair would go unnoticed.
    std::vector<SKeShaderDefine> macros(size_t(capacity), SKeShaderDefine{"junk", "junk"});
    SMacroResult result;
    int count = capacity;
    result.ok = surface.getEffectCompileParameters(result.baseMaterial, macros.data(), count, node);
    // The array must not be read after a refusal: with capacity 0 it has no element at all.
    if (!result.ok)
        return result;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(macros[size_t(i)].definition, nullptr);
        result.macros.emplace_back(macros[size_t(i)].name);
    }
    // This read needs count to be smaller than capacity, which is why a surface has to keep one
    // place free. With two macros and capacity 3 it looks at index 2, the last element.
    EXPECT_EQ(macros[size_t(count)].name, nullptr) << "the list ends with a null pair";
    return result;
}

// Gives the tests three different textures on a device that draws nothing. Different textures let
// a test tell which channel, or which layer, a pointer came from.
class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(irr::video::EDT_NULL);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // index an empty texture list.
        ASSERT_TRUE(device);
        for (int i = 0; i < 3; ++i)
            textures.push_back(device->getVideoDriver()->addTexture(
                irr::core::dimension2du(4, 4), ("t" + std::to_string(i)).c_str()));
    }
    KeIrrPtr<irr::IrrlichtDevice> device;
    // Plain pointers: in Irrlicht the driver keeps the reference to a texture made by addTexture,
    // so these hold no longer than the device does.
    std::vector<ITexture*> textures;
};

// One row of the channel table. setUp may change the surface, the node facts or both, and the
// texture it receives is the same for all rows.
struct SMacroCase
{
    const char* what;
    std::function<void(CKeSurfaceLightwave&, SKeSurfaceNodeFacts&, ITexture*)> setUp;
    // When false the surface gets a null node, even if setUp has filled in the facts.
    bool withNode;
    // Compared as a whole list, so the order counts as well as the names.
    std::vector<std::string> macros;
    int baseMaterial;
};

using S = CKeSurfaceLightwave;
using N = SKeSurfaceNodeFacts;

// The rows name the complete expected list, so a macro too many fails a row just like a missing
// one. A new feature macro therefore has to be placed in the order the surface writes it.
const SMacroCase kMacroCases[] = {
    {"nothing", [](S&, N&, ITexture*) {}, false, {}, 0},
    {"base colour texture, half transparent",
     [](S& s, N&, ITexture* t)
     {
         // Two independent features: the texture gives USE_TEX_COLOR, while the transparency value
         // gives USE_TRANSPARENT and base material 13. A plain value must not bring
         // USE_TEX_TRANSPARENCY, which belongs to a texture in that channel.
         s.setTexture(KE_CH_BASE_COLOR, t);
         s.setFloat(KE_CH_TRANSPARENCY, 0.5f);
     },
     false,
     {"USE_TEX_COLOR", "USE_TRANSPARENT"},
     13},
    {"luminosity",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_LUMINOSITY, t); },
     false,
     {"USE_TEX_LUMINOSITY"},
     0},
    {"diffuse",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_DIFFUSE, t); },
     false,
     {"USE_TEX_DIFFUSE"},
     0},
    {"specular",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_SPECULARITY, t); },
     false,
     {"USE_TEX_SPECULAR"},
     0},
    {"glossiness",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_GLOSSINESS, t); },
     false,
     {"USE_TEX_GLOSSINESS"},
     0},
    {"reflection image with options 1",
     [](S& s, N&, ITexture* t)
     {
         // Option 1 switches off both textures set here: neither the image nor the reflectivity
         // gives a macro. The next row changes just the option to 2 and gets both.
         s.setTexture(KE_CH_REFLECTION_IMAGE, t);
         s.setInt(KE_CH_REFLECTION_OPTIONS, 1);
         s.setTexture(KE_CH_REFLECTIVITY, t);
     },
     false,
     {},
     0},
    {"reflection image with options 2 and a reflectivity texture",
     [](S& s, N&, ITexture* t)
     {
         s.setTexture(KE_CH_REFLECTION_IMAGE, t);
         s.setInt(KE_CH_REFLECTION_OPTIONS, 2);
         s.setTexture(KE_CH_REFLECTIVITY, t);
     },
     false,
     {"USE_TEX_REFLECIMG", "USE_TEX_REFLECTIVITY"},
     0},
    {"reflection options given as a float",
     [](S& s, N&, ITexture* t)
     {
         // The option has to count even when it was stored through setFloat: 3.0f enables the
         // image as an integer option would. No reflectivity texture is set, so one macro is
         // expected.
         s.setTexture(KE_CH_REFLECTION_IMAGE, t);
         s.setFloat(KE_CH_REFLECTION_OPTIONS, 3.0f);
     },
     false,
     {"USE_TEX_REFLECIMG"},
     0},
    {"transparency texture",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_TRANSPARENCY, t); },
     false,
     {"USE_TEX_TRANSPARENCY", "USE_TRANSPARENT"},
     13},
    {"translucency texture",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_TRANSLUCENCY, t); },
     false,
     {"USE_TEX_TRANSLUCENCY", "USE_TRANSLUCENCY"},
     0},
    {"translucency value",
     [](S& s, N&, ITexture*) { s.setFloat(KE_CH_TRANSLUCENCY, 0.2f); },
     false,
     {"USE_TRANSLUCENCY"},
     0},
    {"bump texture without a node",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_BUMP, t); },
     false,
     {"USE_TEX_NORMAL"},
     0},
    {"bump texture on a mesh without tangents",
     [](S& s, N&, ITexture* t) { s.setTexture(KE_CH_BUMP, t); },
     true,
     {"USE_TEX_NORMAL", "USE_COMPTANGENT"},
     0},
    {"bump texture on a mesh with tangents",
     [](S& s, N& n, ITexture* t)
     {
         // Differs from the row before in the tangents alone. USE_COMPTANGENT appears when a node
         // is given and its mesh lacks them; with a null node it is left out too.
         s.setTexture(KE_CH_BUMP, t);
         n.meshHasTangents = true;
     },
     true,
     {"USE_TEX_NORMAL"},
     0},
    {"second set", [](S&, N& n, ITexture*) { n.meshHasSecondSet = true; }, true, {"USE_UV2"}, 0},
    {"second set and tangents",
     [](S&, N& n, ITexture*)
     {
         // USE_UV2INTEX2 needs both facts: the row before has the second set alone and gets
         // USE_UV2 only.
         n.meshHasSecondSet = true;
         n.meshHasTangents = true;
     },
     true,
     {"USE_UV2", "USE_UV2INTEX2"},
     0},
    {"node facts ignored without a node",
     [](S&, N& n, ITexture*)
     {
         // These facts would give many macros if they reached the surface. withNode is false, so
         // the empty list shows that nothing is taken from them.
         n.meshHasSecondSet = true;
         n.secondSetFlags = 511;
     },
     false,
     {},
     0},
    {"reflection is the node's cube map with a box",
     [](S& s, N& n, ITexture* t)
     {
         // The reflection image and the node's cube map are the same pointer, and that match
         // brings the two cube map macros. USE_TEX_REFLECIMG is not expected, because no
         // reflection option is set.
         s.setTexture(KE_CH_REFLECTION_IMAGE, t);
         n.cubeMap = t;
         n.cubeMapHasBox = true;
     },
     true,
     {"USE_CUBEMAPAABB", "USE_NODECUBEMAP"},
     0},
    {"another cube map on the node",
     [](S& s, N& n, ITexture* t)
     {
         s.setTexture(KE_CH_REFLECTION_IMAGE, t);
         // A non-null pointer that differs from t, made from the address of the facts. There is no
         // texture behind it, so the surface may compare it but must not read through it. The box
         // flag alone then gives no macro.
         n.cubeMap = reinterpret_cast<ITexture*>(&n);
         n.cubeMapHasBox = true;
     },
     true,
     {},
     0},
};

TEST_F(SurfaceTest, MacrosAndBaseMaterialFollowChannelsAndNode)
{
    for (const SMacroCase& c : kMacroCases)
    {
        // Surface and facts are made anew for each row, so no setting carries over to the next.
        CKeSurfaceLightwave surface;
        SKeSurfaceNodeFacts node;
        c.setUp(surface, node, textures[0]);
        const SMacroResult result = compileParameters(surface, c.withNode ? &node : nullptr);
        // A refused call ends the whole test, whereas a wrong list or material is reported and the
        // loop goes on. The row's text tells which one failed.
        ASSERT_TRUE(result.ok) << c.what;
        EXPECT_EQ(result.macros, c.macros) << c.what;
        EXPECT_EQ(result.baseMaterial, c.baseMaterial) << c.what;
    }
}

TEST_F(SurfaceTest, EverySecondSetFlagGivesItsMacro)
{
    const std::pair<uint32_t, const char*> kFlags[] = {
        {KE_UV2_COLOR, "USE_UV2_TEX_COLOR"},
        {KE_UV2_LUMINOSITY, "USE_UV2_TEX_LUMINOSITY"},
        {KE_UV2_DIFFUSE, "USE_UV2_TEX_DIFFUSE"},
        {KE_UV2_SPECULAR, "USE_UV2_TEX_SPECULAR"},
        {KE_UV2_GLOSSINESS, "USE_UV2_TEX_GLOSSINESS"},
        {KE_UV2_REFLECTIVITY, "USE_UV2_TEX_REFLECTIVITY"},
        {KE_UV2_TRANSPARENCY, "USE_UV2_TEX_TRANSPARENCY"},
        {KE_UV2_TRANSLUCENCY, "USE_UV2_TEX_TRANSLUCENCY"},
        {KE_UV2_NORMAL, "USE_UV2_TEX_NORMAL"},
    };
    CKeSurfaceLightwave surface;
    for (const auto& [flag, macro] : kFlags)
    {
        SKeSurfaceNodeFacts node;
        node.secondSetFlags = flag;
        // The list must hold this one macro and nothing else. A flag alone does not bring USE_UV2,
        // which depends on meshHasSecondSet, left untouched here.
        EXPECT_EQ(compileParameters(surface, &node).macros, std::vector<std::string>{macro})
            << macro;
    }
    // All at once come out in bit order.
    SKeSurfaceNodeFacts all;
    // 511 is 2^9 - 1, the nine low bits, one for each flag in the table above.
    all.secondSetFlags = 511;
    const SMacroResult result = compileParameters(surface, &all);
    // Must stop the test on a mismatch, since front, back and index 1 are undefined on an empty
    // list.
    ASSERT_EQ(result.macros.size(), 9u);
    EXPECT_EQ(result.macros.front(), "USE_UV2_TEX_COLOR");
    EXPECT_EQ(result.macros[1], "USE_UV2_TEX_LUMINOSITY");
    EXPECT_EQ(result.macros.back(), "USE_UV2_TEX_NORMAL");
}

TEST_F(SurfaceTest, CapacityMustHoldTheEndPair)
{
    CKeSurfaceLightwave surface;
    surface.setTexture(KE_CH_BASE_COLOR, textures[0]);
    surface.setTexture(KE_CH_DIFFUSE, textures[1]);
    {
        KeLogCapture log;
        // Two textures give two macros, and the end pair takes a third place. Capacity 2 is
        // therefore refused although both macros would fit, and capacity 3 is just enough.
        EXPECT_FALSE(compileParameters(surface, nullptr, 2).ok);
        EXPECT_TRUE(log.contains(
            "CKeSurfaceLightwave::getEffectCompileParameters Not enough space for macros"));
    }
    EXPECT_TRUE(compileParameters(surface, nullptr, 3).ok);
    CKeSurfaceLightwave empty;
    // A surface without macros still writes the end pair, so 0 is too little and 1 suffices.
    EXPECT_FALSE(compileParameters(empty, nullptr, 0).ok);
    EXPECT_TRUE(compileParameters(empty, nullptr, 1).ok);
}

TEST_F(SurfaceTest, ChannelsOutsideTheTableAreRefused)
{
    CKeSurfaceLightwave surface;
    // Covers both sides of the table: KE_SURFACE_CHANNEL_COUNT is the first index past the end, so
    // a bounds test written with <= would be caught by it.
    for (const int bad : {-1, -39, int(KE_SURFACE_CHANNEL_COUNT), 1000})
    {
        // Writes outside the table must be dropped without a trace. The getters below then answer
        // with zero, a zero vector or null, not with what was written.
        surface.setFloat(bad, 1.0f);
        surface.setInt(bad, 7);
        surface.setVector(bad, {1, 2, 3});
        surface.setTexture(bad, textures[0]);
        surface.setTextureFlags(bad, 0xff);
        EXPECT_EQ(surface.getFloat(bad), 0.0f) << bad;
        EXPECT_EQ(surface.getInt(bad), 0) << bad;
        EXPECT_EQ(surface.getVector(bad), irr::core::vector3df()) << bad;
        EXPECT_EQ(surface.getTexture(bad), nullptr) << bad;
        EXPECT_EQ(surface.getTextureFlags(bad), 0) << bad;
    }
    // The last channel is still one.
    surface.setVector(KE_CH_VERTEX_NORMAL, {1, 2, 3});
    EXPECT_EQ(surface.getVector(KE_CH_VERTEX_NORMAL), irr::core::vector3df(1, 2, 3));
    // Looks for stray writes: after all the refused calls, the other channels must still read 0.
    // The last one reads 1 because getFloat returns the x component of the stored vector (1, 2,
    // 3).
    for (int c = 0; c < KE_SURFACE_CHANNEL_COUNT; ++c)
        EXPECT_EQ(surface.getFloat(c), c == KE_CH_VERTEX_NORMAL ? 1.0f : 0.0f) << c;
}

TEST_F(SurfaceTest, CopyChannelsTakesValuesAndTextures)
{
    CKeSurfaceLightwave from;
    from.setVector(KE_CH_BASE_COLOR, {0.1f, 0.2f, 0.3f});
    from.setTexture(KE_CH_BUMP, textures[1]);
    from.setTextureFlags(KE_CH_BUMP, KE_SURFACE_TEXTURE_CLAMP);
    CKeSurfaceLightwave to;
    to.copyChannels(from);
    EXPECT_EQ(to.getVector(KE_CH_BASE_COLOR), irr::core::vector3df(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(to.getTexture(KE_CH_BUMP), textures[1]);
    EXPECT_EQ(to.getTextureFlags(KE_CH_BUMP), KE_SURFACE_TEXTURE_CLAMP);
    // Not a stored setting of its own here: the answer has to follow from the bump texture that
    // was just copied.
    EXPECT_TRUE(to.needsTangents());
}

TEST_F(SurfaceTest, BaseTextureFillsOnlyAnEmptyLayer)
{
    CKeSurfaceLightwave surface;
    surface.setTexture(KE_CH_BASE_COLOR, textures[0]);
    surface.setTextureFlags(KE_CH_BASE_COLOR, KE_SURFACE_TEXTURE_CLAMP | KE_SURFACE_TEXTURE_POINT);
    irr::video::SMaterialLayer empty;
    // The channel's flags travel with the texture: CLAMP becomes clamp-to-edge wrapping, and POINT
    // turns the bilinear filter off.
    surface.getBaseTexture(empty);
    EXPECT_EQ(empty.Texture, textures[0]);
    EXPECT_EQ(empty.TextureWrapU, irr::video::ETC_CLAMP_TO_EDGE);
    EXPECT_FALSE(empty.BilinearFilter);
    irr::video::SMaterialLayer taken;
    taken.Texture = textures[2];
    // A layer that already has a texture must keep it, so the surface's base texture serves as a
    // fallback and not as an override.
    surface.getBaseTexture(taken);
    EXPECT_EQ(taken.Texture, textures[2]);
}

// The sprite counterpart of SMacroCase. It has no node or texture argument, because these settings
// are plain numbers, flags and gradient keys.
struct SSpriteCase
{
    const char* what;
    std::function<void(CKeSurfaceLightwaveHV&)> setUp;
    std::vector<std::string> macros;
    int baseMaterial;
};

// The blend macro is expected last, after the feature macros. A new surface blends by alpha, as
// the first row shows by changing nothing.
const SSpriteCase kSpriteCases[] = {
    {"alpha", [](CKeSurfaceLightwaveHV&) {}, {"USE_BLEND_ALPHA"}, 13},
    {"add with a colour gradient",
     [](CKeSurfaceLightwaveHV& s)
     {
         s.setBlendMode(1);
         // A single key is enough for the gradient to count as present.
         s.setColorGradient({SKeGradientKey{}});
     },
     {"USE_COLOR_GRADIENT", "USE_BLEND_ADD"},
     12},
    {"subtract, everything",
     [](CKeSurfaceLightwaveHV& s)
     {
         // Turns on all the features at once, which fixes their order in the list: colour texture,
         // colour gradient, size gradient, rotation, then blending.
         s.setBlendMode(2);
         s.setColorTexture(true);
         s.setColorGradient({SKeGradientKey{}});
         s.setSizeGradient({SKeGradientKey{}, SKeGradientKey{}});
         s.setRotation(0.5f);
     },
     {"USE_TEX_COLOR", "USE_COLOR_GRADIENT", "USE_SIZE_GRADIENT", "USE_ROTATION", "USE_BLEND_SUB"},
     23},
    {"unknown blend mode", [](CKeSurfaceLightwaveHV& s) { s.setBlendMode(7); }, {}, 0},
    {"negative blend mode", [](CKeSurfaceLightwaveHV& s) { s.setBlendMode(-1); }, {}, 0},
};

TEST(SpriteSurface, MacrosAndBaseMaterialFollowSettings)
{
    // No device is needed: the rows set no texture, and the surface is asked without a node.
    for (const SSpriteCase& c : kSpriteCases)
    {
        CKeSurfaceLightwaveHV surface;
        c.setUp(surface);
        const SMacroResult result = compileParameters(surface, nullptr);
        ASSERT_TRUE(result.ok) << c.what;
        EXPECT_EQ(result.macros, c.macros) << c.what;
        EXPECT_EQ(result.baseMaterial, c.baseMaterial) << c.what;
    }
}

TEST(SpriteSurface, BlendMacroNeedsTwoFreePlaces)
{
    CKeSurfaceLightwaveHV surface;
    surface.setRotation(1.0f);
    KeLogCapture log;
    // Rotation and the default alpha blending give two macros, so with the end pair three places
    // are needed. Capacity 2 has room for the blend macro but not for the end pair after it.
    EXPECT_FALSE(compileParameters(surface, nullptr, 2).ok);
    EXPECT_TRUE(log.contains(
        "CKeSurfaceLightwaveHV::getEffectCompileParameters Not enough space for macros"));
    EXPECT_TRUE(compileParameters(surface, nullptr, 3).ok);
}

TEST(SurfaceManager, MakesSurfacesByExactNameOrTag)
{
    const auto manager = KeIrrPtr<CKeSurfaceManager>::adopt(new CKeSurfaceManager(nullptr));
    const auto lightwave = KeIrrPtr<IKeSurface>::adopt(manager->createSurface("lightwave"));
    ASSERT_TRUE(lightwave);
    // The same number is the tag given to createSurfaceByTag further down, so the type of a
    // surface can be used to make another of its kind.
    EXPECT_EQ(lightwave->getType(), 0x7273776Cu);
    const auto sprite = KeIrrPtr<IKeSurface>::adopt(manager->createSurface("lightwave_hv"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getType(), 0x7668776Cu);
    // Names must match to the letter: other case, a trailing blank, an empty string and null all
    // give null. The cast is needed because a bare nullptr has its own type, and the list could
    // not settle on const char* as its element type.
    for (const char* name :
         {"LightWave", "lightwave ", "lwsr", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(manager->createSurface(name), nullptr) << (name ? name : "null");
    const auto byTag = KeIrrPtr<IKeSurface>::adopt(manager->createSurfaceByTag(0x7273776C));
    ASSERT_TRUE(byTag);
    EXPECT_EQ(byTag->getType(), KE_SURFACE_LIGHTWAVE);
    EXPECT_EQ(manager->createSurfaceByTag(0x12345678), nullptr);
}

} // namespace
