#include "package/KePackaging.h"

#include "core/KeLog.h"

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

int keRunPackagingCommand(const KePackagingCommand& command)
{
    const std::string what = std::string("Packaging (") + kePackagingOption(command.kind) + ")";
    return keNotAvailable(what.c_str());
}
