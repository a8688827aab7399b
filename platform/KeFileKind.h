// What a path names, asked before a data file is opened: opening a FIFO
// blocks until a writer comes, and a directory or a device has no size a
// reader could trust.
#pragma once

#include <string>

enum class EKeFileKind
{
    Missing,
    Regular,
    Directory,
    Other, // FIFO, socket, character or block device
};

// Follows symbolic links, as opening the path would.
EKeFileKind keFileKind(const std::string& path);
