// The commands of kest-fx: dump and todae.
#pragma once

#include <span>
#include <string_view>

// Exit codes of the tool.
constexpr int FX_TOOL_OK = 0;
constexpr int FX_TOOL_FAILED = 1; // the definition did not load or could not be written
constexpr int FX_TOOL_USAGE = 2;

int fxToolRun(std::span<const std::string_view> args);
