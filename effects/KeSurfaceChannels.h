// The LightWave surface channels, in the order objects store them, and
// their names as scenes, effect headers and semantics spell them. This is
// the one table of them.
#pragma once

#include <array>
#include <cstdint>

enum KeSurfaceChannel : int
{
    KE_CH_BASE_COLOR,
    KE_CH_LUMINOSITY,
    KE_CH_DIFFUSE,
    KE_CH_SPECULARITY,
    KE_CH_REFLECTIVITY,
    KE_CH_TRANSPARENCY,
    KE_CH_TRANSLUCENCY,
    KE_CH_IOR,
    KE_CH_BUMP,
    KE_CH_GLOSSINESS,
    KE_CH_SPECIAL_BUFFER1,
    KE_CH_SPECIAL_BUFFER2,
    KE_CH_SPECIAL_BUFFER3,
    KE_CH_SPECIAL_BUFFER4,
    KE_CH_DIFFUSE_SHARPNESS,
    KE_CH_BUMP_DROPOFF,
    KE_CH_SMOOTHING_ANGLE,
    KE_CH_REFLECTION_SEAM_ANGLE,
    KE_CH_REFRACTION_SEAM_ANGLE,
    KE_CH_REFLECTION_BLURRING,
    KE_CH_REFRACTION_BLURRING,
    KE_CH_COLOR_FILTER,
    KE_CH_COLOR_HIGHLIGHTS,
    KE_CH_ADDITIVE_TRANSPARENCY,
    KE_CH_ALPHA_VALUE,
    KE_CH_GLOW_VALUE,
    KE_CH_LINE_COLOR,
    KE_CH_LINE_SIZE,
    KE_CH_ALPHA_OPTIONS,
    KE_CH_REFLECTION_OPTIONS,
    KE_CH_REFRACTION_OPTIONS,
    KE_CH_SIDEDNESS,
    KE_CH_EXCLUDE_FROM_VSTACK,
    KE_CH_GLOW,
    KE_CH_RENDER_OUTLINES,
    KE_CH_REFLECTION_IMAGE,
    KE_CH_REFRACTION_IMAGE,
    KE_CH_VERTEX_COLORING,
    KE_CH_VERTEX_NORMAL,
    KE_SURFACE_CHANNEL_COUNT
};

inline constexpr std::array<const char*, KE_SURFACE_CHANNEL_COUNT> keSurfaceChannelNames = {
    "BaseColor",
    "Luminosity",
    "Diffuse",
    "Specularity",
    "Reflectivity",
    "Transparency",
    "Translucency",
    "IOR",
    "Bump",
    "Glossiness",
    "SpecialBuffer1",
    "SpecialBuffer2",
    "SpecialBuffer3",
    "SpecialBuffer4",
    "DiffuseSharpness",
    "BumpDropoff",
    "SmoothingAngle",
    "ReflectionSeamAngle",
    "RefractionSeamAngle",
    "ReflectionBlurring",
    "RefractionBlurring",
    "ColorFilter",
    "ColorHighlights",
    "AdditiveTransparency",
    "AlphaValue",
    "GlowValue",
    "LineColor",
    "LineSize",
    "AlphaOptions",
    "ReflectionOptions",
    "RefractionOptions",
    "Sidedness",
    "ExcludeFromVStack",
    "Glow",
    "RenderOutlines",
    "ReflectionImage",
    "RefractionImage",
    "VertexColoring",
    "VertexNormal"};

// The sampler settings of a channel texture (one byte on the surface).
enum EKeSurfaceTextureFlag : uint8_t
{
    KE_SURFACE_TEXTURE_CLAMP = 1,     // clamp to edge instead of repeat
    KE_SURFACE_TEXTURE_POINT = 2,     // nearest texel instead of bilinear
    KE_SURFACE_TEXTURE_TRILINEAR = 4, // between mip levels too
    KE_SURFACE_TEXTURE_SRGB = 8,
};

// Objects apply at most this many surfaces.
constexpr int NOF_SURFACE_MAX = 256;
