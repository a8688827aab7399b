/*
 * Finds by name the screen-level and shadow-map textures and builds the light, antialias and
 * post-effect objects, which the getters then hand out. init runs the steps in a fixed order and
 * stops at the first that fails: textures and global parameters first, then light renderers,
 * optional SMAA, and the post effects, which read the textures found earlier. An EKeCtxShader
 * value serves both as the index into the caller's path list and as the slot in effects_. The
 * initialised flag is set only after the last step, so a context whose init failed still reports
 * itself as not initialised.
 */
#include "render/CKeRendererCtxAdv.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeRenderServices.h"
#include "render/IKeManager.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;

namespace
{
// Lookup keys in the order of EKeScreenLevel, because getScreenLevel indexes levels_ by the enum
// value. The odd spelling is part of the key: level 3 with index 1 asks for "SixTeenthScreen[1]".
constexpr const char* kLevelNames[] = {"HalfScreen",      "QuarterScreen",     "EighthScreen",
                                       "SixTeenthScreen", "ThirtyTwothScreen", "SixtyFourthScreen"};
// The pool is filled in this order, so pool entry 1 is "ShadowMap.512".
constexpr const char* kShadowMapNames[] = {"ShadowMap.256", "ShadowMap.512", "ShadowMap.512.1",
                                           "ShadowMap.1024"};
constexpr const char* kGlobalParameters[] = {
    "BloomThreshold",   "BloomIntensity",       "GlowSurfaceIntensity", "FocalDistance", "FStop",
    "DofFocalRangeMin", "DofFocalRangeFocused", "DofFocalRangeMax",     "ShadowEpsilon"};

// Callers must keep Count out of this: it would index one past the end of effects_.
size_t indexOf(EKeCtxShader file)
{
    return static_cast<size_t>(file);
}
} // namespace

CKeRendererCtxAdv::CKeRendererCtxAdv(IrrlichtDevice* device, IKeManager* manager)
    : device_(device), manager_(manager)
{
}

CKeRendererCtxAdv::~CKeRendererCtxAdv() = default;

SKeRendererShaderFiles
CKeRendererCtxAdv::shaderFiles(bool smaa, const std::function<std::string(const char*)>& resolve)
{
    SKeRendererShaderFiles files;
    files.smaa = smaa;
    // paths[i] must belong to the enum value i, since loading looks paths up by that value; the
    // name table therefore has to follow the order of EKeCtxShader.
    for (const char* name : kKeCtxShaderFileNames)
        files.paths.push_back(resolve(name));
    return files;
}

void CKeRendererCtxAdv::setPostEffects(const std::vector<CKeEffect*>& effects)
{
    // Before the chain exists the list is dropped, not remembered, so effects have to be set after
    // init.
    if (postChain_)
        postChain_->setEffects(effects);
}

video::ITexture* CKeRendererCtxAdv::getScreenLevel(EKeScreenLevel level, int index) const
{
    if (level >= EKeScreenLevel::Count || index < 0 || index > 1)
        return nullptr;
    return levels_[static_cast<size_t>(level)][static_cast<size_t>(index)];
}

CKePostEffect* CKeRendererCtxAdv::getPostEffect(EKeCtxShader file) const
{
    // The pointer is borrowed from effects_. Count and anything above it give null, as does a slot
    // that was never loaded.
    return file < EKeCtxShader::Count ? effects_[indexOf(file)].get() : nullptr;
}

bool CKeRendererCtxAdv::findScreenLevels()
{
    IKeVideoDriverExt* ext = manager_->getVideoDriverExt();
    // Without the driver extension the loop never starts, and the missing extension ends in the
    // same error as a missing texture.
    bool found = ext != nullptr;
    for (size_t level = 0; level < levels_.size() && found; ++level)
        for (size_t index = 0; index < 2; ++index)
        {
            const std::string name =
                std::string(kLevelNames[level]) + "[" + std::to_string(index) + "]";
            levels_[level][index] = ext->findTexture(name.c_str());
            // One miss makes the result false for good. The second texture of that pair is still
            // looked up, but no further level is.
            found = found && levels_[level][index];
        }
    if (!found)
        keLog(KE_LOG_ERROR, "CKeRendererCtxAdv failed to find textures");
    return found;
}

bool CKeRendererCtxAdv::findShadowMaps()
{
    IKeVideoDriverExt* ext = manager_->getVideoDriverExt();
    for (const char* name : kShadowMapNames)
    {
        video::ITexture* map = ext ? ext->findTexture(name) : nullptr;
        if (!map)
        {
            keLog(KE_LOG_ERROR, "CKeRendererCtxAdv failed to allocate shadow map render targets");
            return false;
        }
        shadowPool_.push_back({map, nullptr});
    }
    return true;
}

bool CKeRendererCtxAdv::declareGlobalParameters()
{
    CKeEffectManager* effects = manager_->getEffectManager();
    // globals_ stays null both without an effect manager and when no map could be made, so a
    // single test below covers both.
    if (effects)
        globals_ = effects->createSemanticMap();
    if (!globals_)
    {
        keLog(KE_LOG_ERROR, "CKeRendererCtxAdv failed to create BindSemanticMap");
        return false;
    }
    for (const char* name : kGlobalParameters)
        if (!globals_->addSemantic(name, EKeFxType::Float))
        {
            keLog(KE_LOG_ERROR, "CKeRendererCtxAdv failed to create bind semantics");
            return false;
        }
    // Only this parameter gets a value at declaration; the others are merely declared here and
    // receive theirs when a renderer writes its settings.
    const float glowSurface = renderSettings_.glowSurfaceIntensity;
    globals_->setSemanticValue("GlowSurfaceIntensity", &glowSurface, sizeof glowSurface);
    return true;
}

bool CKeRendererCtxAdv::loadPostEffect(EKeCtxShader file, const SKeRendererShaderFiles& files)
{
    CKeEffectManager* manager = manager_->getEffectManager();
    const size_t index = indexOf(file);
    // A list that is too short falls back to the built-in file name: with 3 paths given, the
    // effect with index 3 is loaded by its default name.
    const std::string path =
        index < files.paths.size() ? files.paths[index] : keCtxShaderFileName(file);
    auto effect = KeIrrPtr<CKePostEffect>::adopt(
        new CKePostEffect(device_->getVideoDriver(), manager_->getVideoDriverExt()));
    // The manager is tested first because load takes it by reference. Only a missing manager is
    // logged here.
    if (!manager || !effect->load(*manager, path))
    {
        if (!manager)
            keLog(KE_LOG_ERROR, "CKePostEffect failed to load %s", path.c_str());
        return false;
    }
    // The slot is filled only after a successful load, so getPostEffect doesn't hand out an effect
    // whose load failed.
    effects_[index] = std::move(effect);
    return true;
}

bool CKeRendererCtxAdv::initPostEffects(const SKeRendererShaderFiles& files)
{
    using F = EKeCtxShader;
    // These must be loaded before any post object below is built, as each takes its effects from
    // the slots. The light and SMAA files are left to their own init steps.
    for (F file : {F::LppDepthClear, F::GaussianBlur, F::DownSampleBlur, F::ComposeUpSample,
                   F::LightStreakMaxInt, F::LightStreakDraw, F::GlowAlphaMul, F::DofCocArtist,
                   F::DofCocPhysical, F::Dof, F::Gamma})
        if (!loadPostEffect(file, files))
            return false;
    const auto share = [this](F file)
    { return KeIrrPtr<CKePostEffect>::share(getPostEffect(file)); };

    // Derived from the half-size target, so findScreenLevels must have succeeded: a half width of
    // 960 gives 1920.
    const u32 fullWidth = levels_[0][0]->getSize().Width * 2;
    // The order follows the dependencies: the streak takes compose_, and the glow takes blur_,
    // compose_ and streak_.
    blur_ = KeIrrPtr<CKePostBlur>::adopt(new CKePostBlur(share(F::GaussianBlur), fullWidth));
    compose_ = KeIrrPtr<CKePostCompose>::adopt(new CKePostCompose(share(F::ComposeUpSample)));
    streak_ = KeIrrPtr<CKePostStreak>::adopt(new CKePostStreak(
        share(F::LightStreakMaxInt), share(F::LightStreakDraw), compose_, &streakSettings_));
    std::array<std::array<video::ITexture*, 2>, KE_GLOW_LEVELS> glowLevels{};
    for (size_t level = 0; level < glowLevels.size(); ++level)
        glowLevels[level] = levels_[level];
    // "HalfScreen[2]" lies outside the pairs in levels_, which hold only indices 0 and 1, so it is
    // looked up separately. The extension is known to exist here, because findScreenLevels fails
    // without it.
    video::ITexture* spareHalf = manager_->getVideoDriverExt()->findTexture("HalfScreen[2]");
    glow_ = KeIrrPtr<CKePostGlow>::adopt(new CKePostGlow(share(F::GlowAlphaMul),
                                                         share(F::DownSampleBlur), blur_, compose_,
                                                         streak_, glowLevels, spareHalf));
    dof_ =
        KeIrrPtr<CKePostDof>::adopt(new CKePostDof(share(F::DofCocArtist), share(F::DofCocPhysical),
                                                   share(F::Dof), manager_->getRenderServices()));
    gamma_ = KeIrrPtr<CKePostGamma>::adopt(new CKePostGamma(share(F::Gamma)));
    // The chain gets an effect object of its own, with no file loaded into it here.
    postChain_ = KeIrrPtr<CKePostChain>::adopt(
        new CKePostChain(KeIrrPtr<CKePostEffect>::adopt(new CKePostEffect(
                             device_->getVideoDriver(), manager_->getVideoDriverExt())),
                         manager_->getVideoDriverExt()));
    return true;
}

bool CKeRendererCtxAdv::init(const SKeRendererShaderFiles& shaderFiles)
{
    // Only a completed init blocks another call.
    if (initialised_)
    {
        keLog(KE_LOG_ERROR, "CKeRendererCtxAdv is already initialised");
        return false;
    }
    if (!device_ || !manager_)
        return false;
    smaa_ = shaderFiles.smaa;
    // The post effects later read levels_[0][0] without a test, so the textures have to be found
    // first.
    if (!findScreenLevels() || !findShadowMaps() || !declareGlobalParameters())
        return false;
    if (!initLightRenderers(shaderFiles))
        return false;
    if (smaa_ && !initAntialias(shaderFiles))
        return false;
    if (!initPostEffects(shaderFiles))
        return false;
    initialised_ = true;
    return true;
}

bool CKeRendererCtxAdv::initAntialias(const SKeRendererShaderFiles& files)
{
    using F = EKeCtxShader;
    // The returned pointer may point into files.paths, so it is good only while that list lives
    // and stays unchanged.
    const auto path = [&files](F file)
    {
        const size_t index = indexOf(file);
        return index < files.paths.size() ? files.paths[index].c_str() : keCtxShaderFileName(file);
    };
    CKeEffectManager* effects = manager_->getEffectManager();
    auto smaa = KeIrrPtr<CKePostSMAA>::adopt(new CKePostSMAA());
    if (!smaa->init(device_->getVideoDriver(), effects, path(F::SmaaEdgeDetection),
                    path(F::SmaaBlendingWeights), path(F::SmaaNeighborhoodBlending), path(F::Gamma),
                    path(F::SmaaAreaTexture), path(F::SmaaSearchTexture)))
        return false;
    auto temporal = KeIrrPtr<CKePostAntialias>::adopt(new CKePostAntialias());
    if (!temporal->init(effects, path(F::BlendAntialias)))
        return false;
    temporal->useSettings(antialiasSettings_);
    // The temporal pass gets a plain pointer. smaaPost_ keeps the object alive and, being declared
    // before temporal_, is destroyed after it.
    temporal->setSMAA(smaa.get());
    // Both are stored only once both have initialised, so getSMAA and getAntialias are either both
    // set or both null.
    smaaPost_ = std::move(smaa);
    temporal_ = std::move(temporal);
    return true;
}
