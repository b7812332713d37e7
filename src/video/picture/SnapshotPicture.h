#pragma once
// A camera's single picture decoded for the preset dialog: BGRX rows top-down
// (QImage::Format_RGB32), decoded at the smallest scale that still covers 320 x 240.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SnapshotPicture {
    static constexpr int kWidth = 320;  // the size the dialog shows and the areas use
    static constexpr int kHeight = 240;

    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    std::vector<std::uint8_t> pixels;

    // nullptr when the data does not decode (the decoder logs why).
    static std::shared_ptr<const SnapshotPicture> Decode(const std::uint8_t* data, std::size_t length);
};
