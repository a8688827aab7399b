#include "package/KePacked.h"

#include "core/KeLog.h"
#include "platform/KeExePayload.h"

#include <fstream>

std::string keSiblingArchivePath(const std::string& exePath)
{
    const size_t slash = exePath.rfind('/');
    const size_t dot = exePath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? exePath.substr(0, dot) : exePath) + ".dat";
}

bool keIsPacked(const std::string& exePath)
{
    if (keFindExePayload(exePath))
        return true;
    std::ifstream sibling(keSiblingArchivePath(exePath), std::ios::binary);
    return sibling.good();
}

int kePlayPacked(const std::string&, const char*, double)
{
    return keNotAvailable("Playback of packed data");
}

int keExtract(const std::string&)
{
    return keNotAvailable("Extraction of packed data");
}
