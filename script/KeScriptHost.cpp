#include "script/KeScriptHost.h"

#include "app/KeLog.h"

int keRunScript(const char*)
{
    return keNotAvailable("The Lua script host");
}
