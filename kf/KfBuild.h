// Packs a parsed tree into a document's pools. The parsers have already
// checked every track, so this step cannot fail on file content.
#pragma once

#include "kf/KfDocument.h"
#include "kf/KfTempTree.h"

#include <cstdint>
#include <vector>

KfDocumentPtr kfBuildDocument(KfTempEntry& root, KfForm form, std::vector<uint8_t> fileBuffer);
