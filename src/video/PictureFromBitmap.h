#pragma once
// A screen picture (BGRX rows top-down) made from a frame that is already decoded at
// full size, for a frame that motion detection decodes anyway: reduced by the same
// factor that a scaled decode for the area would use (the smallest of 1/8, 1/4, 1/2
// and full size that still covers it, JpegCodec::CoverScale), each picture pixel the average of the block it
// covers, turned by 180 degrees when flip is 1.

#include "video/BitmapImage.h"
#include "video/ScreenState.h"

#include <memory>

// The picture for the area; nullptr when the bitmap is none or no buffer can be had.
std::shared_ptr<ScreenPicture> PictureFromBitmap(const BitmapImage& bitmap, ScreenSize cover, int flip);
