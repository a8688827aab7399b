// The input is both a packed executable (its trailer and payload) and a bare
// archive. Whatever the checks accept is then mounted the way packed playback
// mounts it, and every entry opened and read: the checks are what keeps
// Irrlicht's zip reader from meeting sizes and names it cannot handle.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeZipReader.h"
#include "pack/KeScramble.h"
#include "platform/KeExePayload.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

SKeZipLimits fuzzLimits()
{
    SKeZipLimits limits;
    limits.maxEntrySize = 1 << 20;
    limits.maxTotalSize = 4 << 20;
    limits.maxEntries = 1000;
    return limits;
}

irr::IrrlichtDevice* device()
{
    static KeIrrPtr<irr::IrrlichtDevice> theDevice = []
    {
        keSetLogLevel(KE_LOG_NONE);
        keSetDebugOutputHook([](std::string_view) {});
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        return KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    }();
    return theDevice.get();
}

void mountAndReadAll(std::vector<uint8_t>& bytes)
{
    irr::io::IFileSystem* fs = device()->getFileSystem();
    auto file = KeIrrPtr<irr::io::IReadFile>::adopt(fs->createMemoryReadFile(
        bytes.data(), static_cast<irr::s32>(bytes.size()), "MyRscFile", false));
    if (!file || !fs->addFileArchive(file.get(), true, false, irr::io::EFAT_ZIP))
        return;
    irr::io::IFileArchive* archive = fs->getFileArchive(fs->getFileArchiveCount() - 1);
    const irr::io::IFileList* list = archive->getFileList();
    std::vector<char> buffer(4096);
    for (irr::u32 i = 0; i < list->getFileCount(); ++i)
    {
        auto entry = KeIrrPtr<irr::io::IReadFile>::adopt(archive->createAndOpenFile(i));
        while (entry && entry->read(buffer.data(), static_cast<irr::u32>(buffer.size())) > 0)
        {
        }
    }
    fs->removeFileArchive(archive);
}

void checkArchive(std::vector<uint8_t>& bytes)
{
    std::string error;
    auto reader = KeZipReader::open(bytes, fuzzLimits(), error);
    if (!reader)
        return;
    for (size_t i = 0; i < reader->entries().size(); ++i)
        (void)reader->read(i, error);
    mountAndReadAll(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    checkArchive(bytes);

    // One file per fuzzing process, named after its start.
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("kest-packed-fuzz-" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
            .string();
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        std::vector<uint8_t> payload;
        std::string error;
        if (keReadExePayload(path, payload, &error))
        {
            keScramble(payload.data(), payload.size());
            checkArchive(payload);
        }
    }
    return 0;
}
