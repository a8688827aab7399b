#include "script/KeScriptHost.h"

#include "core/KeLog.h"

int keRunScript(const char*)
{
    return keNotAvailable("The Lua script host");
}
