// Writers for tools: a document as KF text and as the binary form. The
// engine itself only reads KF.
#pragma once

#include "kf/KfDocument.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry per line, two spaces of indent per level below the root; I4 as
// %d, U4 as %u, floats as %.9g, strings quoted, tracks as RUN/DAT groups.
std::string kfWriteText(const KfDocument& document);

// The binary form, strings NUL-padded to a multiple of four bytes.
std::vector<uint8_t> kfWriteBinary(const KfDocument& document);
