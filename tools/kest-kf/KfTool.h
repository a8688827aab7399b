// The commands of kest-kf: dump, tobin and sample.
#pragma once

#include <span>
#include <string_view>

// Exit codes of the tool.
constexpr int KF_TOOL_OK = 0;
constexpr int KF_TOOL_FAILED = 1; // the file did not load, or the path is missing
constexpr int KF_TOOL_USAGE = 2;

int kfToolRun(std::span<const std::string_view> args);
