// Writers for tools: a document as KF text and as the binary form. The
// engine itself only reads KF.
#pragma once

#include "kf/KfDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry per line, two spaces of indent per level below the root; I4 as
// %d, U4 as %u, floats as %.9g, strings quoted, tracks as RUN/DAT groups.
std::string kfWriteText(const KfDocument& document);

// The text form has no escapes: a document read from the binary form can hold
// names and values the text cannot carry (a name that is empty, holds a blank
// or a line break, or that the parser would take for a comment or a brace; a
// string with a line break; a numeric value or array element with no items).
// Says which entry, by its path, and why; nothing when the text reads back as
// the same tree.
std::optional<std::string> kfTextProblem(const KfDocument& document);

// The binary form, strings NUL-padded to a multiple of four bytes.
std::vector<uint8_t> kfWriteBinary(const KfDocument& document);
