// The big-endian IFF chunks of LightWave-style files (".kpnts", ".kmorph"):
// a four-character id and a 32-bit size. Each chunk's body becomes its own
// bounded reader, so a size can never reach past the chunk that holds it,
// and chunks nest at most KE_IFF_MAX_DEPTH levels deep.
#pragma once

#include "core/KeByteReader.h"

#include <optional>
#include <string>

constexpr int KE_IFF_MAX_DEPTH = 32;

class KeIffChunks
{
public:
    // The body of the next chunk of `parent` when its id is `id`; none (the
    // parent left where it was) when the id differs, the size runs past the
    // parent, or the nesting would pass KE_IFF_MAX_DEPTH. An odd-sized
    // chunk's zero pad byte is skipped.
    std::optional<KeByteReader> enter(KeByteReader& parent, const char* id);
    // The body of the file's FORM chunk after its four-character type tag;
    // none with "ID_FORM not found" or "ID_<type> not found" in outError.
    std::optional<KeByteReader> enterForm(KeByteReader& file, const char* type,
                                          std::string& outError);
    // Ends a chunk entered before.
    void leave() { depth_ = depth_ > 0 ? depth_ - 1 : 0; }
    int depth() const { return depth_; }

private:
    int depth_ = 0;
};
