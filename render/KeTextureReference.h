// Texture references of render commands: "Display", "Name", "Name[]",
// "Name[a-b]", "Name[o:a-b]" and the rotating forms "Name[%N]",
// "Name[a-b%N]", "Name[o:a-b%N]".
//
// What the command renderer can rely on after a successful parse:
// - KE_TEXREF_DISPLAY only for the output "Display"; an input "Display" is a
//   plain texture of that name.
// - KE_TEXREF_PLAIN: `base` is the whole texture name to look up. A single
//   index in brackets is plain too ("BackRTT[0]", "HalfScreen[1]" name those
//   targets), so bracketed engine targets can be read and written directly.
// - KE_TEXREF_FLIPFLOP / KE_TEXREF_ROTATING: `base` is the name before "[";
//   the set is base[first] .. base[last], 1 to KE_TEXTURE_SET_MAX members
//   (last >= first always: "a > b" is refused, so no modulo by zero);
//   "Name[]" and "Name[%N]" are first 0, last 1. `offset` may be negative
//   (resolving wraps it); `period` is 1 .. KE_TEXTURE_ROTATING_PERIOD_MAX for a
//   rotating set and 0 for a flip-flop set.
// - The bracket content is read by its form, not by its length: "[%4]" is
//   accepted, "[1-]", "[-3]", "[a-b]", "[0-1%0]" and text after "]" are not.
#pragma once

#include "render/SKeRenderCommand.h"

#include <string>
#include <string_view>

constexpr int KE_TEXTURE_ROTATING_PERIOD_MAX = 16777215;
// A set names its members one by one; a bound keeps a typing slip such as
// "Acc[0-99999999]" from making millions of look-ups.
constexpr int KE_TEXTURE_SET_MAX = 1024;

// Parses text; false (with outError set) for a malformed bracket part. A
// name without brackets is a plain reference (or "Display" when asOutput).
bool keParseTextureReference(std::string_view text, bool asOutput, SKeTextureReference& out,
                             std::string& outError);
// The texture name of member index (0-based within the set) of a set:
// base + "[" + (first + index) + "]".
std::string keTextureSetMemberName(const SKeTextureReference& ref, int index);
