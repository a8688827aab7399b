// Shared helpers for the KF tests: log capture and documents from text.
#pragma once

#include "core/KeLog.h"
#include "kf/KfLoad.h"
#include "tests/KeLogCapture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<uint8_t> kfBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Parses text followed by a comment line, so that even one short line
// passes the 12-byte minimum every KF file has.
inline KfDocumentPtr kfParseString(std::string_view text)
{
    return kfParse(kfBytes(std::string(text) + "\n# end of test text\n"));
}

// Builds binary KF by hand, including malformed files.
class KfBinaryBuilder
{
public:
    std::vector<uint8_t> bytes;

    KfBinaryBuilder& id(const char* four)
    {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    KfBinaryBuilder& word(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    KfBinaryBuilder& fp(float value)
    {
        uint32_t bits;
        static_assert(sizeof bits == sizeof value);
        __builtin_memcpy(&bits, &value, 4);
        return word(bits);
    }
    KfBinaryBuilder& raw(std::string_view text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    KfBinaryBuilder& name(std::string_view text)
    {
        raw(text);
        bytes.insert(bytes.end(), ((text.size() + 4) & ~size_t{3}) - text.size(), 0);
        return *this;
    }
    // Starts a chunk whose size is patched by end().
    KfBinaryBuilder& begin(const char* four)
    {
        id(four);
        open_.push_back(bytes.size());
        return word(0);
    }
    KfBinaryBuilder& end(int32_t sizeAdjust = 0)
    {
        const size_t at = open_.back();
        open_.pop_back();
        const auto size = static_cast<uint32_t>(bytes.size() - at - 4 + sizeAdjust);
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return *this;
    }
    // A whole file: header, then what body() appended, sizes patched.
    static KfBinaryBuilder file() { return KfBinaryBuilder().begin("FORM").id("KSTF"); }
    std::vector<uint8_t> finish()
    {
        while (!open_.empty())
            end();
        return bytes;
    }

private:
    std::vector<size_t> open_;
};
