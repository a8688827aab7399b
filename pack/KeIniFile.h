// INI files read through the engine's file layer, so they load from a
// mounted archive like loose files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _dictionary_;

class KeIniFile
{
public:
    // Nothing when the file does not open through the file layer or the INI
    // library cannot read it (the library reports on standard error).
    static std::optional<KeIniFile> load(const std::string& path);

    // The value of "section:key" (names are case-insensitive), or nothing.
    std::optional<std::string> get(const std::string& key) const;
    // The section names in file order (lower case, as the library keeps them).
    std::vector<std::string> sections() const;

private:
    struct Free
    {
        void operator()(_dictionary_* parsed) const;
    };
    explicit KeIniFile(_dictionary_* dictionary) : dictionary_(dictionary) {}
    std::unique_ptr<_dictionary_, Free> dictionary_;
};
