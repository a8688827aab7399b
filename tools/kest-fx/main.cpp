// kest-fx: a user's window into effect definitions. Engine log lines go to
// standard error so that standard output carries only the command's result.
#include "core/KeLog.h"
#include "tools/kest-fx/FxTool.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    keSetPrintSink(
        [](std::string_view text)
        {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fputc('\n', stderr);
        });
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return fxToolRun(args);
}
