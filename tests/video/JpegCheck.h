/*
 * Decodes a JPEG from memory with libjpeg and reports whether it decoded cleanly. Fatal libjpeg
 * errors jump back into Decodes through a setjmp/longjmp pair, and Decodes then returns false. Any
 * warning during the decode also makes the result false. The width and height are written out
 * before that check, so they are set even for a decode that had warnings.
 */
#pragma once
// Whether bytes decode as a whole JPEG picture (libjpeg), and its size.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace jpegcheck {

// jpeg_error_mgr must come first so that info->err, a pointer to it, can be cast back to the whole
// struct.
struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process; this one jumps back to the setjmp in Decodes
// instead.
inline void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
// Silences libjpeg's messages so that a bad picture prints nothing.
inline void OnMessage(j_common_ptr) {}

inline bool Decodes(const std::uint8_t* data, std::size_t length, int* width = nullptr, int* height = nullptr) {
    jpeg_decompress_struct info{};
    ErrorJump err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.output_message = OnMessage;
    // Returns nonzero only after OnError's longjmp, and the decompressor is then destroyed before
    // reporting failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // One scanline's buffer, of width times components samples, is reused for every row.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    if (width) *width = static_cast<int>(info.output_width);
    if (height) *height = static_cast<int>(info.output_height);
    // The warnings are read before finish, because they mark corrupt or truncated data that
    // libjpeg still decoded.
    const bool clean = err.mgr.num_warnings == 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return clean;
}

}  // namespace jpegcheck
