// kest-mdd: converts point caches between LightWave's MDD form and the
// engine's compressed ".kmdd" form, and describes ".kmdd" files.
#include "tools/kest-mdd/KeMddTool.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    const int status = keMddToolRun(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
}
