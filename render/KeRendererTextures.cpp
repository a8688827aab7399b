/*
 * Carries out "Create Texture" commands: each is read into a plain spec, compared with any texture
 * of the same name, and made only when there is none. Reading the spec needs no driver, just the
 * screen size and the format of BackRTT[0], which is looked up first. made_ remembers the
 * z-buffer, sample and mip-map settings declared for textures made here, so later declarations can
 * be compared with them. The first command that fails ends the run, and textures made before it
 * stay.
 */
#include "render/KeRendererTextures.h"

#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "render/KeRendering.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

using namespace irr;

namespace
{
// "ColorFormat" codes of "Create Texture" from 1; 0 is the back target's.
constexpr std::array<video::ECOLOR_FORMAT, 10> kFormats = {
    video::ECF_A1R5G5B5, video::ECF_R5G6B5,       video::ECF_R8G8B8,
    video::ECF_A8R8G8B8, video::ECF_R16F,         video::ECF_G16R16F,
    video::ECF_A16B16G16R16F, video::ECF_R32F,    video::ECF_G32R32F,
    video::ECF_A32B32G32R32F};

// An integer parameter, also when the file gave it as a float.
std::optional<int> integer(const SKeRenderCommand& command, const char* name)
{
    const SKeCommandParameter* p = command.find(name);
    if (!p)
        return std::nullopt;
    if (p->kind == KE_CMD_PARAM_INT)
        return p->intValue;
    // A FLOAT3 gives its first component. NaN and infinities count as a missing parameter.
    if (p->kind == KE_CMD_PARAM_FLOAT || p->kind == KE_CMD_PARAM_FLOAT3)
    {
        const float v = p->value[0];
        if (!std::isfinite(v))
            return std::nullopt;
        // Casting a float outside int's range is undefined, hence the clamp; 2147483520 is the
        // largest float below 2^31. Fractions are cut off, so 2.9 reads as 2.
        return int(std::clamp(v, -2147483648.0f, 2147483520.0f));
    }
    return std::nullopt;
}

int samplesOf(int declared)
{
    // Counts of 0 and below mean one sample, so declarations of 0 and 1 match each other.
    return std::max(declared, 1);
}

// Irrlicht keeps texture names lower-cased, so two declarations that differ
// only in case name one target.
std::string key(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

video::ITexture* findTexture(video::IVideoDriver* driver, IKeVideoDriverExt* ext,
                             const std::string& name)
{
    return ext ? ext->findTexture(name.c_str()) : driver->findTexture(name.c_str());
}
} // namespace

bool keRendererTextureSpec(const SKeRenderCommand& command, core::dimension2du screen,
                           std::optional<video::ECOLOR_FORMAT> backFormat,
                           SKeRendererTextureSpec& out)
{
    const SKeCommandParameter* name = command.find("Name");
    const std::optional<int> format = integer(command, "ColorFormat");
    const std::optional<int> size = integer(command, "Size");
    const std::optional<int> width = integer(command, "SizeWidth");
    const std::optional<int> height = integer(command, "SizeHeight");
    const std::optional<int> ownZBuffer = integer(command, "OwnZBuffer");
    const std::optional<int> samples = integer(command, "Samples");
    const std::optional<int> doNotReset = integer(command, "DoNotReset");
    // MipMap is left out of this check because it is optional. Any other missing parameter fails
    // before out is touched.
    if (!name || name->kind != KE_CMD_PARAM_STRING || name->text.empty() || !format || !size ||
        !width || !height || !ownZBuffer || !samples || !doNotReset)
        return false;

    out = SKeRendererTextureSpec();
    out.name = name->text;
    // Codes from 1 index the table one lower: 4 picks entry 3, ECF_A8R8G8B8. Codes outside 0 to 10
    // fall back to that same format.
    if (*format == 0)
        out.format = backFormat.value_or(video::ECF_A8R8G8B8);
    else if (*format >= 1 && *format <= int(kFormats.size()))
        out.format = kFormats[size_t(*format - 1)];
    else
        out.format = video::ECF_A8R8G8B8;

    // Size 0 means explicit sides. Negative ones become 0, which createOne refuses when it would
    // have to make the texture.
    if (*size == 0)
        out.size = {u32(std::max(*width, 0)), u32(std::max(*height, 0))};
    else
    {
        // 1 is the full screen and each step up to 6 halves it; other values mean full size. At
        // 800 x 600, a Size of 3 shifts by 2 and gives 200 x 150.
        const int shift = *size >= 1 && *size <= 6 ? *size - 1 : 0;
        // A tiny window would shift a side to nothing.
        out.size = {std::max(screen.Width >> shift, 1u), std::max(screen.Height >> shift, 1u)};
    }
    out.ownZBuffer = *ownZBuffer != 0;
    const std::optional<int> mipMap = integer(command, "MipMap");
    // Just the value 1 turns mip maps on, whereas any non-zero OwnZBuffer counts as set.
    out.mipMap = mipMap && *mipMap == 1;
    out.samples = *samples;
    out.doNotReset = *doNotReset == 1;
    return true;
}

bool KeRendererTextures::create(video::IVideoDriver* driver, IKeVideoDriverExt* ext,
                                const SKeRenderCommandList& commands)
{
    for (const SKeRenderCommand& command : commands.commands)
        if (command.type == "Create Texture" && !createOne(driver, ext, command))
            return false;
    return true;
}

bool KeRendererTextures::createOne(video::IVideoDriver* driver, IKeVideoDriverExt* ext,
                                   const SKeRenderCommand& command)
{
    const char* commandName = command.name.c_str();
    std::optional<video::ECOLOR_FORMAT> backFormat;
    // Without a back target backFormat stays empty, and format code 0 then means A8R8G8B8.
    if (video::ITexture* back = findTexture(driver, ext, "BackRTT[0]"))
        backFormat = back->getColorFormat();
    SKeRendererTextureSpec spec;
    if (!keRendererTextureSpec(command, driver->getScreenSize(), backFormat, spec))
    {
        keLog(KE_LOG_ERROR, "Create texture '%s' failed : missing parameters", commandName);
        return false;
    }
    const char* name = spec.name.c_str();
    const STargetRecord wanted{spec.ownZBuffer, samplesOf(spec.samples), spec.mipMap};

    if (video::ITexture* existing = findTexture(driver, ext, spec.name))
    {
        const char* difference = nullptr;
        const auto made = made_.find(key(spec.name));
        // A texture without a record was not made here, so it is taken to have no z-buffer of its
        // own, one sample, and the mip maps it reports.
        const STargetRecord has = made != made_.end()
                                      ? made->second
                                      : STargetRecord{false, 1, existing->hasMipMaps()};
        // The first difference found is the one reported.
        if (!existing->isRenderTarget())
            difference = "already exist but is not a render target. Use another name";
        else if (existing->getColorFormat() != spec.format)
            difference = "already exist with different color format. Restart engine may be "
                         "necessary";
        else if (existing->getOriginalSize() != spec.size)
            difference = "already exist with different dimension. Restart engine may be necessary";
        else if (has.ownZBuffer != wanted.ownZBuffer)
            difference = "already exist with different own z-buffer.  Restart engine may be "
                         "necessary";
        else if (has.samples != wanted.samples)
            difference = "already exist with different number of samples.  Restart engine may be "
                         "necessary";
        else if (has.mipMap != wanted.mipMap)
            difference = "already exist with different mip map configuration. Restart engine may "
                         "be necessary";
        if (difference)
        {
            keLog(KE_LOG_ERROR, "Create texture '%s' failed: texture '%s' %s", commandName, name,
                  difference);
            return false;
        }
        // A matching declaration shares the existing texture and adds no record.
        return true;
    }

    // A largest side of 0 is taken as no limit.
    const core::dimension2du largest = driver->getMaxTextureSize();
    video::ITexture* target = nullptr;
    // A side of 0 or past the driver's largest is refused before the driver
    // sees it.
    if (spec.size.Width > 0 && spec.size.Height > 0 &&
        (largest.Width == 0 || spec.size.Width <= largest.Width) &&
        (largest.Height == 0 || spec.size.Height <= largest.Height))
    {
        // The call below has no mip-map argument, so the setting goes through the driver's texture
        // creation flag.
        const KeTextureFlagGuard mipMaps(driver, video::ETCF_CREATE_MIP_MAPS, spec.mipMap);
        target = driver->addRenderTargetTexture(spec.size, name, spec.format);
    }
    if (!target)
    {
        keLog(KE_LOG_ERROR, "Create texture '%s' : failed to add render target texture '%s'",
              commandName, name);
        return false;
    }
    // More samples than one is a warning, not a failure: the texture is still recorded and used.
    if (wanted.samples > 1)
        keLog(KE_LOG_WARN,
              "Create texture '%s' : texture '%s' is single-sampled, %d samples are not "
              "available in this build",
              commandName, name, wanted.samples);
    // Stores the declared sample count rather than the single sample in use, so repeating a
    // declaration of 4 samples compares equal next time.
    made_[key(spec.name)] = wanted;
    return true;
}

bool keCreateRendererTextures(const SKeRenderCommandList& commands)
{
    IKeRendererManager* manager = keRendererManager();
    // A missing manager gives false, the same answer as a failed creation.
    return manager && manager->createRendererTextures(commands);
}
