/*
 * Decodes a JPEG straight into a SnapshotPicture's pixel vector. PixelSink sizes that vector when
 * the decoder reports the dimensions, and Decode then records the width, the height and a stride
 * of four bytes per pixel, the same stride the sink gave.
 */
#include "video/picture/SnapshotPicture.h"

#include "video/picture/JpegCodec.h"

namespace {

class PixelSink final : public JpegCodec::DecodeSink {
public:
    explicit PixelSink(SnapshotPicture& picture) : m_picture(picture) {}
    std::uint8_t* Allocate(const JpegCodec::DecodeInfo& info, std::size_t& stride) noexcept override {
        // An allocation failure becomes nullptr instead of escaping the noexcept override. At 320
        // x 240 the stride is 1280 and the vector holds 307200 bytes.
        try {
            stride = static_cast<std::size_t>(info.width) * 4;
            m_picture.pixels.resize(stride * static_cast<std::size_t>(info.height));
            return m_picture.pixels.data();
        } catch (...) {
            return nullptr;
        }
    }

private:
    SnapshotPicture& m_picture;
};

}  // namespace

std::shared_ptr<const SnapshotPicture> SnapshotPicture::Decode(const std::uint8_t* data, std::size_t length) {
    if (!data || length == 0) return nullptr;
    auto picture = std::make_shared<SnapshotPicture>();
    PixelSink sink(*picture);
    JpegCodec::DecodeOptions options;
    options.format = JpegCodec::PixelFormat::Bgrx32;
    options.coverWidth = kWidth;
    options.coverHeight = kHeight;
    JpegCodec::DecodeInfo info;
    if (!JpegCodec::Decode(data, length, options, sink, &info)) return nullptr;
    picture->width = info.width;
    picture->height = info.height;
    picture->stride = info.width * 4;
    return picture;
}
