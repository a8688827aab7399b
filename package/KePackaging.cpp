/*
 * Runs one packaging command, ending in a .dat archive or an executable that carries its archive.
 * Paths that would overwrite the running executable or the source are refused before anything is
 * written. For an executable, the running one is copied without its payload, the archive is built
 * as a temporary file, and its scrambled bytes are appended and read back. Once writing has begun,
 * a failed step goes through one cleanup function.
 */
#include "package/KePackaging.h"

#include "app/KeSysInit.h"
#include "core/KeLog.h"
#include "package/KeArchiveBuilder.h"
#include "pack/KeScramble.h"
#include "platform/KeExePayload.h"
#include "platform/KeExecutable.h"
#include "platform/KeSafeFiles.h"

#include <filesystem>

namespace
{

bool buildsExecutable(KePackagingKind kind)
{
    return kind == KePackagingKind::DemoExe || kind == KePackagingKind::DirExe ||
           kind == KePackagingKind::DirListExe || kind == KePackagingKind::ExeRsc;
}

// A packed executable's own data is not copied into the next one.
uint64_t imageLength(const std::string& exePath)
{
    // The payload's offset is the length of the executable in front of it, so copying that many
    // bytes leaves the old payload behind.
    if (const auto payload = keFindExePayload(exePath))
        return payload->offset;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(exePath, ec);
    return ec ? 0 : size;
}

int addContent(KeArchive& archive, const KePackagingCommand& command, const std::string& engineDir)
{
    int result = 0;
    switch (command.kind)
    {
    case KePackagingKind::DemoExe:
    case KePackagingKind::DemoDat:
        result = command.source.find(".kscn") != std::string::npos
                     ? keArchiveAddScenePackage(archive, command.source)
                     : keArchiveAddDemo(archive, command.source);
        break;
    case KePackagingKind::DirExe:
    case KePackagingKind::DirDat:
        result = keArchiveAddFolder(archive, command.source);
        break;
    case KePackagingKind::DirListExe:
    case KePackagingKind::DirListDat:
        result = keArchiveAddDirList(archive, command.source);
        break;
    case KePackagingKind::ExeRsc:
        // Packs the engine files alone, without the shader cache, and needs no source.
        return keArchiveAddEngine(archive, engineDir, false);
    }
    if (result != 0)
        return -1;
    // Added after the content, so a demo's own file is kept when an engine file has the same entry
    // name.
    return keArchiveAddEngine(archive, engineDir, true);
}

// Removes what a failed command made, so no half-built executable or archive
// is mistaken for a finished one.
int fail(const std::string& target, bool madeTarget, const std::string& archivePath)
{
    std::string error;
    // For a plain archive madeTarget is false, since the target path itself was not written. An
    // empty archivePath likewise means there is no archive to remove. A failed removal only warns,
    // and the result is -1 either way, so callers can return it directly.
    if (madeTarget && !keRemoveFileIfPresent(target, error))
        keLog(KE_LOG_WARN, "Cannot remove %s", error.c_str());
    if (!archivePath.empty() && !keRemoveFileIfPresent(archivePath, error))
        keLog(KE_LOG_WARN, "Cannot remove %s", error.c_str());
    return -1;
}

} // namespace

const char* kePackagingOption(KePackagingKind kind)
{
    switch (kind)
    {
    case KePackagingKind::DemoExe:
        return "-demoexe";
    case KePackagingKind::DemoDat:
        return "-demodat";
    case KePackagingKind::DirExe:
        return "-direxe";
    case KePackagingKind::DirListExe:
        return "-dirlistexe";
    case KePackagingKind::DirDat:
        return "-dirdat";
    case KePackagingKind::DirListDat:
        return "-dirlistdat";
    case KePackagingKind::ExeRsc:
        return "-exersc";
    }
    return "?";
}

std::string keArchivePathFor(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const size_t dot = target.rfind('.');
    // The dot must lie in the last path step and not start it: "/out/demo.exe" gives
    // "/out/demo.dat", but "/v1.2/demo" gives "/v1.2/demo.dat" and "/out/.demo" gives
    // "/out/.demo.dat".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? target.substr(0, dot) : target) + ".dat";
}

int keWriteArchiveResource(const std::string& target, const std::string& archivePath, uint32_t name)
{
    std::string error;
    auto bytes = keReadWholeFile(archivePath, UINT32_MAX, error);
    if (!bytes)
    {
        keLogError("Failed to read  %s", archivePath.c_str());
        return -1;
    }
    keScramble(bytes->data(), bytes->size());
    // Any state but Absent stops the build, so a second payload is never appended behind an
    // existing one.
    if (keProbeExePayload(target).state != EKePayloadState::Absent)
    {
        keLogError("Failed to BeginUpdate %s", target.c_str());
        keLog(KE_LOG_INFO, "%s already carries packed data", target.c_str());
        return -1;
    }
    if (!keAppendExePayload(target, *bytes, &error, name))
    {
        keLogError("Failed to UpdateResource %s", target.c_str());
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    // Read back what was written: a payload the player would refuse is a
    // failed build, not a finished one.
    std::vector<uint8_t> check;
    if (!keReadExePayload(target, check, &error) || check.size() != bytes->size())
    {
        keLogError("Failed to EndUpdate %s lastError=%d", target.c_str(), 0);
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    return 0;
}

int keRunPackagingCommand(const KePackagingCommand& command)
{
    const bool exe = buildsExecutable(command.kind);
    const std::string target = keAbsolutePath(command.target);
    const std::string exePath = keGetExePath();
    // The extra suffix keeps a finished archive beside the executable untouched: "/out/demo.exe"
    // uses "/out/demo.dat.tmp".
    const std::string archivePath = keArchivePathFor(target) + (exe ? ".tmp" : "");
    kePrint("%s %s", kePackagingOption(command.kind), target.c_str());

    for (const std::string& written : {target, archivePath})
        if ((exe || written == archivePath) &&
            (written == exePath || keIsSameFile(written, exePath)))
        {
            keLogError("Refusing to overwrite the running executable %s", exePath.c_str());
            return -1;
        }
    // Must come before the copy and the removal below, which would destroy the source before it is
    // read.
    if (!command.source.empty() && keIsSameFile(command.source, exe ? target : archivePath))
    {
        keLogError("Refusing to overwrite the source %s", command.source.c_str());
        return -1;
    }

    if (exe)
    {
        std::string error;
        if (!keCopyFilePrefix(exePath, imageLength(exePath), target, error))
        {
            keLogError("Failed to copy %s to %s\n", exePath.c_str(), target.c_str());
            keLog(KE_LOG_INFO, "%s", error.c_str());
            // The target is removed here too, because a failed copy may have left part of it.
            return fail(target, true, "");
        }
    }
    const std::string engineDir = keDirectoryOf(exePath);
    std::string error;
    if (!keRemoveFileIfPresent(archivePath, error))
    {
        keLogError("Failed to delete archive file %s\n", archivePath.c_str());
        return fail(target, exe, "");
    }

    {
        // The scope ends the writer's life before the archive file is read back for appending.
        auto archive = KeArchive::create(archivePath);
        if (!archive || addContent(*archive, command, engineDir) != 0 || !archive->finish())
            return fail(target, exe, archivePath);
    }
    if (!exe)
        return 0;
    const uint32_t kind =
        command.kind == KePackagingKind::ExeRsc ? KE_PAYLOAD_ENGINE : KE_PAYLOAD_DATA;
    if (keWriteArchiveResource(target, archivePath, kind) != 0)
        return fail(target, true, archivePath);
    // The executable is already complete here, so a leftover temporary file only earns a warning.
    if (!keRemoveFileIfPresent(archivePath, error))
        keLog(KE_LOG_WARN, "Cannot remove the temporary archive %s", error.c_str());
    kePrint("Packed %s", target.c_str());
    return 0;
}
