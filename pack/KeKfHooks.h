// Points the KF reader's file hooks at the engine's file layer, so KF files
// inside a mounted archive load like loose files.
#pragma once

namespace irr::io
{
class IFileSystem;
}

void keInstallKfHooks(irr::io::IFileSystem* fileSystem);
// Back to plain files.
void keRemoveKfHooks();
