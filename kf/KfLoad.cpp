/*
 * Brings a file into memory, decides from its header which parser gets it, and lets that parser
 * fill a KfDocumentBuilder. Control runs from kfLoadFile through kfParse and detectForm to
 * parseBinary or parseText. The buffer is moved along the way, so one owner holds it at a time,
 * and any failure ends in a null document.
 */
#include "kf/KfLoad.h"

#include "core/KeByteReader.h"
#include "core/KeLog.h"
#include "kf/KfBinary.h"
#include "kf/KfStream.h"
#include "kf/KfText.h"

#include <span>
#include <string_view>

namespace
{

constexpr size_t kHeaderSize = 12;

enum class Form
{
    Binary,
    Text,
    Invalid,
};

Form detectForm(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize)
    {
        keLog(KE_LOG_ERROR, "Error, file size < 12 bytes\n");
        return Form::Invalid;
    }
    KeByteReader header(bytes);
    uint32_t form = 0, size = 0, type = 0;
    header.readBE(form);
    header.readBE(size);
    header.readBE(type);
    if (form == KF_CHUNK_FORM && type == KF_CHUNK_KSTF)
    {
        // The stored size leaves out the first two words, so a 100-byte file must say 92. Adding
        // in 64 bits keeps a size near the 32-bit limit from wrapping round to a small match.
        if (uint64_t{size} + 8 != bytes.size())
        {
            keLog(KE_LOG_ERROR, "Error, KF binary FORM size mismatch file size\n");
            return Form::Invalid;
        }
        return Form::Binary;
    }
    // Text is recognised by elimination: one byte below tab among the first twelve, such as a
    // zero, rules it out.
    for (size_t i = 0; i < kHeaderSize; ++i)
    {
        if (bytes[i] < '\t')
        {
            keLog(KE_LOG_ERROR, "Error, file is not KF format\n");
            return Form::Invalid;
        }
    }
    return Form::Text;
}

KfDocumentPtr parseText(std::vector<uint8_t> buffer)
{
    KfDocumentBuilder builder(KF_FORM_TEXT);
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    if (!kfParseText(text, builder))
        return nullptr;
    // Text documents own their names and data, so the file's memory can go before finish()
    // allocates more. The view named text dangles from here on.
    buffer = {};
    return builder.finish({});
}

KfDocumentPtr parseBinary(std::vector<uint8_t> buffer)
{
    KfDocumentBuilder builder(KF_FORM_BINARY);
    if (!kfParseBinary(buffer, builder))
        return nullptr;
    // Moving a vector hands over its storage, so pointers the builder borrowed from buffer stay
    // valid inside the document.
    return builder.finish(std::move(buffer));
}

} // namespace

KfDocumentPtr kfParse(std::vector<uint8_t> buffer)
{
    switch (detectForm(buffer))
    {
    case Form::Binary:
        return parseBinary(std::move(buffer));
    case Form::Text:
        return parseText(std::move(buffer));
    case Form::Invalid:
        break;
    }
    keLog(KE_LOG_ERROR, "Error, Not a KF file\n");
    return nullptr;
}

KfDocumentPtr kfLoadFile(const char* path)
{
    KfStreamPtr stream = kfOpen(path, "rb");
    if (!stream || stream->seek(0, KF_SEEK_END) != 0)
        return nullptr;
    const long length = stream->tell();
    // Covers both an empty file and a tell() that failed with -1.
    if (length <= 0 || stream->seek(0, KF_SEEK_SET) != 0)
        return nullptr;
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    // With an item size of 1 the result is a byte count, so a short read shows up as a mismatch.
    if (stream->read(buffer.data(), 1, buffer.size()) != buffer.size())
        return nullptr;
    stream.reset();
    return kfParse(std::move(buffer));
}
