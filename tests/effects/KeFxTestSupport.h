// Effect files written into a scratch folder and loaded as the engine does.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffectDefLoaderKest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The outcome of one load: on failure the definition is null and error holds the loader's reason.
struct SKeFxLoad
{
    KeIrrPtr<CKeEffectDef> definition;
    std::string error;
};

// Gives each test a scratch folder named after its suite and test, so tests do not see each
// other's files.
class KeFxFileTest : public ::testing::Test
{
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized tests have slashes in their names, which would otherwise nest folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::path(KEST_BINARY_DIR) / "tests" / "effects" / "scratch" / name;
        // Clears what an earlier run left behind; nothing is removed after the test, so its files
        // can still be looked at.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = dir / name;
        // The name may contain a folder, as in inc/common.fxh.
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.generic_string();
    }

    // Calls the loader directly, without the manager and its cache, so each call parses the file
    // again. Macros are given by name alone, without a value.
    static SKeFxLoad loadPath(const std::string& path, std::vector<const char*> macros = {},
                              const std::vector<std::string>* includeDirectories = nullptr)
    {
        std::vector<SKeShaderDefine> defines;
        for (const char* name : macros)
            defines.push_back({name, nullptr});
        // The loader receives a bare pointer, so this null entry marks the end of the array.
        defines.push_back({nullptr, nullptr});
        KeIrrPtr<CKeEffectDefLoaderKest> loader =
            KeIrrPtr<CKeEffectDefLoaderKest>::adopt(new CKeEffectDefLoaderKest());
        SKeFxLoad result;
        result.definition = KeIrrPtr<CKeEffectDef>::adopt(
            loader->createEffectDef(path, defines.data(), includeDirectories, result.error));
        return result;
    }

    // `header` goes between the begin and end lines of an effect file.
    SKeFxLoad loadHeader(const std::string& header, std::vector<const char*> macros = {})
    {
        const std::string text = "// effect under test\n// [KEST_BEGIN]\n" + header +
                                 "\n// [KEST_END]\nfloat4 ps_main() : COLOR { return 1; }\n";
        // The file name is fixed: a second call in the same test overwrites the first effect.
        return loadPath(write("effect.fx", text), std::move(macros));
    }
};
