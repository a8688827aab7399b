// What the file layer remembers: the requested mode and archive, the archives
// it keeps alive, the device's file system while one exists, and the data
// directories. The engine owns one and lends it with keUseFileLayer, so a
// request made before the device is there when the device connects.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "pack/KeFileSystem.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct SKeFileLayer
{
    int mode = KE_FS_PLAIN;
    std::string archivePath;           // the requested archive file (mode 2)
    const void* archiveData = nullptr; // the requested archive in memory (mode 3)
    size_t archiveSize = 0;
    // Archives the layer keeps alive itself; Irrlicht reads them in place.
    std::list<std::vector<uint8_t>> ownedArchives;
    KeIrrPtr<irr::io::IFileSystem> fileSystem; // the device's, while one exists
    bool throughDevice = false;                // files open through the device's file system
    std::string baseDir;
    std::string plainDir; // the current data directory while no device serves it
};
