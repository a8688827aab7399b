#include "render/images/KeJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace
{
// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoder with the library's message.
struct JpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leave(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a truncated stream, say) are not worth a line each.
void ignore(j_common_ptr, int) {}

// Keeps libjpeg's state apart from the C++ objects of the caller, so the
// jump back skips no destructor.
bool decode(jpeg_decompress_struct& info, JpegErrors& errors, std::span<const uint8_t> bytes,
            uint64_t maxPixels, SKeArgbPicture& out, std::vector<uint8_t>& row, bool& tooLarge)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (uint64_t{info.image_width} * info.image_height > maxPixels)
    {
        tooLarge = true;
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.argb.resize(size_t{out.width} * out.height);
    row.resize(size_t{out.width} * 3);
    while (info.output_scanline < info.output_height)
    {
        const size_t y = info.output_scanline;
        JSAMPROW rows[] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            return false;
        for (size_t x = 0; x < out.width; ++x)
            out.argb[y * out.width + x] = keArgb(255, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

bool keDecodeJpeg(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                  std::string& outError)
{
    out = {};
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leave;
    errors.base.emit_message = ignore;
    std::vector<uint8_t> row;
    bool tooLarge = false;
    const bool decoded =
        !bytes.empty() && decode(info, errors, bytes, maxPixels, out, row, tooLarge);
    jpeg_destroy_decompress(&info);
    if (decoded)
        return true;
    out = {};
    outError = tooLarge ? "too large" : bytes.empty() ? "empty file" : errors.message;
    if (outError.empty())
        outError = "damaged picture data";
    return false;
}
