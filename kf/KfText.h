// The line-oriented text form of KF.
#pragma once

#include "kf/KfBuilder.h"

#include <string>
#include <string_view>
#include <vector>

// Parses text (up to its first NUL) into root's children. Logs the first
// syntax error with its line number and returns false.
bool kfParseText(std::string_view text, KfDocumentBuilder& builder);

// Converts the value text of one line (from its first non-blank character)
// to a block of the given type. Fails only for a float track whose groups
// do not fit their words, with the reason in error. A track's index goes to
// trackIndex.
bool kfConvertValue(KfValueType type, std::string_view text, KfBlock& out,
                    std::vector<uint32_t>& trackIndex, std::string& error);

// The value type named by a keyword; false when the keyword is unknown.
bool kfValueTypeFromName(std::string_view keyword, KfValueType& type);
