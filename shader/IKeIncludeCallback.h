// Where the shader compiler gets the text of an #include: the caller decides
// which folders are searched and keeps the list of files it opened.
#pragma once

#include <cstddef>
#include <irrlicht/IReferenceCounted.h>
#include <string>

class IKeIncludeCallback : public irr::IReferenceCounted
{
public:
    ~IKeIncludeCallback() override = default;

    // The whole text of fileName, included from the file whose data is
    // parentData (null for the main source). The data stays valid until close.
    virtual bool open(const char* fileName, const void* parentData, const void** outData,
                      size_t* outSize) = 0;
    virtual bool close(const void* data) = 0;
    // Why the last open failed when the file was found but refused (an
    // include cycle), for the compile's error text; empty otherwise.
    virtual std::string openError() const { return {}; }
};
