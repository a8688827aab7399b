// Texture references of render commands: "Display", "Name", "Name[]",
// "Name[a-b]", "Name[o:a-b]" and the rotating forms "Name[%N]",
// "Name[a-b%N]", "Name[o:a-b%N]".
#pragma once

#include "render/SKeRenderCommand.h"

#include <string_view>

// Parses text; false (with outError set) for a malformed bracket part. A
// name without brackets is a plain reference (or "Display" when asOutput).
bool keParseTextureReference(std::string_view text, bool asOutput, SKeTextureReference& out,
                             std::string& outError);
// The texture name of member index (0-based within the set) of a set:
// base + "[" + (first + index) + "]".
std::string keTextureSetMemberName(const SKeTextureReference& ref, int index);
