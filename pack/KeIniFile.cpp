/*
 * Reads a whole INI file through the file layer, has the INI library parse it from a temporary
 * in-memory file, and answers lookups from the resulting dictionary.
 */
#include "pack/KeIniFile.h"

#include "pack/KeFileSystem.h"
#include "platform/KeMemFile.h"

#include <iniparser.h>

std::optional<KeIniFile> KeIniFile::load(const std::string& path)
{
    const auto bytes = keFileReadAll(path);
    if (!bytes)
        return std::nullopt;
    // The INI library only opens paths: hand it the bytes as an in-memory file.
    const KeMemFile file(*bytes);
    if (!file.valid())
        return std::nullopt;
    // The parse copies what it needs into the dictionary, so the in-memory file may go when this
    // returns.
    dictionary* parsed = iniparser_load(file.path().c_str());
    if (!parsed)
        return std::nullopt;
    return KeIniFile(parsed);
}

std::optional<std::string> KeIniFile::get(const std::string& key) const
{
    // The null default tells a missing key from one with an empty value, which comes back as an
    // empty string.
    const char* value = iniparser_getstring(dictionary_.get(), key.c_str(), nullptr);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::vector<std::string> KeIniFile::sections() const
{
    std::vector<std::string> names;
    const int count = iniparser_getnsec(dictionary_.get());
    for (int i = 0; i < count; ++i)
        if (const char* name = iniparser_getsecname(dictionary_.get(), i))
            names.emplace_back(name);
    return names;
}

void KeIniFile::Free::operator()(_dictionary_* parsed) const
{
    iniparser_freedict(parsed);
}
