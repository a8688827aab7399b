// The line-oriented text form of KF.
#pragma once

#include "kf/KfTempTree.h"

#include <string>
#include <string_view>

// Parses text (up to its first NUL) into root's children. Logs the first
// syntax error with its line number and returns false.
bool kfParseText(std::string_view text, KfTempEntry& root);

// Converts the value text of one line (from its first non-blank character)
// to a block of the given type. Fails only for a float track whose groups
// do not fit their words, with the reason in error.
bool kfConvertValue(KfValueType type, std::string_view text, KfTempBlock& out, std::string& error);

// The value type named by a keyword; false when the keyword is unknown.
bool kfValueTypeFromName(std::string_view keyword, KfValueType& type);
