#pragma once
// A screen picture (BGRX rows top-down) made from a frame decoded at full size, for a
// frame that motion detection decodes anyway: reduced by the factor a scaled decode for
// the area would use (the smallest of 1/8, 1/4, 1/2 and full size that still covers it,
// JpegCodec::CoverScale), each picture pixel the rounded average of the block of the
// frame it covers (blocks cut by the right and bottom edges average what they hold; at
// 1/2 an average of averages), turned by 180 degrees when flip is 1.
//
// The reducer takes the frame's rows top-down while they are decoded, so that each row
// is read again while it is still in the cache. Its row loops use the widest vector
// instructions the processor has; the narrower sets can be picked so that tests can
// hold each against the plain one.

#include "video/picture/BitmapImage.h"
#include "video/screens/ScreenState.h"

#include <cstdint>
#include <memory>
#include <vector>

class PictureReducer {
public:
    enum class Instructions { Plain, Sse2, Avx2 };
    // Row loops on set instead of the widest; false, keeping the present ones, where the
    // processor or the build lacks it.
    bool Use(Instructions set);

    // A picture for a frame of width x height covering cover; false when no buffer can
    // be had.
    bool Start(int width, int height, ScreenSize cover, int flip);
    // The frame's next row, top row first: width pixels of blue, green, red. A row must
    // stay readable until the next one has been added (rows of a decoded bitmap do).
    void AddRow(const std::uint8_t* bgr);
    // The picture once every row was added (nullptr before, or after a failed Start).
    std::shared_ptr<ScreenPicture> Finish();

private:
    struct RowLoops;
    static const RowLoops* LoopsOf(Instructions set);
    static const RowLoops* Widest();

    void EmitHalf(const std::uint8_t* a, const std::uint8_t* b);
    void EmitBlockRow();

    const RowLoops* m_loops = Widest();
    std::shared_ptr<ScreenPicture> m_picture;
    int m_width = 0, m_height = 0, m_scale = 1;
    bool m_flip = false;
    int m_rowsAdded = 0, m_rowsInBlock = 0, m_blockRow = 0;
    const std::uint8_t* m_pendingRow = nullptr;  // 1/2: the first row of a pair
    std::vector<std::uint16_t> m_sums;      // 1/4 and 1/8: the block row's byte sums
};

// The picture of a bitmap file image, through a PictureReducer; nullptr when the bitmap
// is none or no buffer can be had.
std::shared_ptr<ScreenPicture> PictureFromBitmap(const BitmapImage& bitmap, ScreenSize cover, int flip);
