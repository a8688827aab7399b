// The named render targets a renderer context finds through the video
// driver, as sizes and formats computed without a device so they can be
// checked anywhere.
#pragma once

#include <irrlicht/IImage.h>
#include <irrlicht/dimension2d.h>
#include <string>
#include <vector>

// The engine's colour-format codes.
enum KeColorFormat : int
{
    KE_FMT_A1R5G5B5 = 0,
    KE_FMT_R5G6B5 = 1,
    KE_FMT_R8G8B8 = 2,
    KE_FMT_A8R8G8B8 = 3,
    KE_FMT_L8 = 4,
    KE_FMT_L16 = 5,
    KE_FMT_R16F = 11,
    KE_FMT_G16R16F = 12,
    KE_FMT_A16B16G16R16F = 13,
    KE_FMT_R32F = 14,
    KE_FMT_G32R32F = 15,
    KE_FMT_A32B32G32R32F = 16,
    KE_FMT_DEFAULT = 17,
};

// Irrlicht's format for an engine code; false for codes it has no format for.
bool keIrrColorFormat(int code, irr::video::ECOLOR_FORMAT& out);

struct SKeRenderTargetSpec
{
    std::string name;
    irr::core::dimension2du size;
    int format = KE_FMT_A8R8G8B8;
    bool shadowMap = false;
};

// Every named target in creation order (the shadow maps last) for a colour
// format and a full size; the default format becomes A8R8G8B8.
std::vector<SKeRenderTargetSpec> keRenderTargetSpecs(int colorFormat,
                                                     irr::core::dimension2du fullSize);
