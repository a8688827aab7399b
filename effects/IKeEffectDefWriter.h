// Writes effect definitions in one file format.
#pragma once

#include "effects/CKeEffectDef.h"

#include <string>

class IKeEffectDefWriter : public irr::IReferenceCounted
{
public:
    ~IKeEffectDefWriter() override = default;

    virtual bool isWritableFileExtension(const std::string& path) const = 0;
    // Creates or replaces `path`; false with outError set when it cannot.
    virtual bool writeEffectDef(const std::string& path, const CKeEffectDef& definition,
                                std::string& outError) = 0;
};
