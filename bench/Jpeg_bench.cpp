// Decoding a 640 x 480 camera frame at full size (motion detection, recording) and for a
// tile of the 16-screen layout (display), both from one decode (a frame that motion
// detection and the tile want), the tile's picture reduced from a decoded frame, the
// whole-frame motion comparison, encoding a frame at quality 30, and the structural
// check of a frame (an FTP upload's, the recording reader's).

#include "app/Settings.h"
#include "video/motion/MotionDetect.h"
#include "video/picture/JpegCodec.h"
#include "video/picture/JpegStructure.h"
#include "video/screens/Div.h"
#include "video/screens/PictureReducer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A scene with smooth areas, edges and sensor noise, encoded as cameras do (quality 75).
const std::vector<std::uint8_t>& CameraFrame() {
    static const std::vector<std::uint8_t> frame = [] {
        std::mt19937 noise(7);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                const int n = static_cast<int>(noise() % 21) - 10;
                const bool wall = x > 400 && y < 300;
                const bool floor = y > 360;
                p[0] = static_cast<std::uint8_t>(std::clamp((wall ? 180 : 90 + x / 8) + n, 0, 255));
                p[1] = static_cast<std::uint8_t>(std::clamp((floor ? 70 : 120 + y / 6) + n, 0, 255));
                p[2] = static_cast<std::uint8_t>(std::clamp(((x / 40 + y / 40) % 3) * 60 + 40 + n, 0, 255));
            }
        JpegCodec::EncodeSource source;
        source.firstRow = rgb.data();
        source.rowStep = kWidth * 3;
        source.width = kWidth;
        source.height = kHeight;
        std::vector<std::uint8_t> jpeg;
        JpegCodec::Encode(source, 75, jpeg);
        return jpeg;
    }();
    return frame;
}

void JpegToBmpFullSize(benchmark::State& state) {
    const auto& frame = CameraFrame();
    for (auto _ : state) {
        BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
        if (!bmp) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bmp.Data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(JpegToBmpFullSize);

// Area 640 x 480: full size; 200 x 150 (a 16-screen tile of an 800 x 624 grid): 1/2.
void DrawJpeg(benchmark::State& state) {
    const auto& frame = CameraFrame();
    ScreenState screen(ScreenState::Kind::Live, 0);
    screen.SetPictureArea(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (!CDiv::DrawJpeg(frame.data(), frame.size(), screen, nullptr, -1, 0, 0, 0, 0, 0, 0)) state.SkipWithError("decode failed");
        screen.TakeRepaint();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["decoded_width"] = screen.Picture()->width;
}
BENCHMARK(DrawJpeg)->Args({640, 480})->Args({200, 150});

// One full-size decode for motion detection that also makes the tile's picture (the
// shared decode of a frame that both want), for the same areas as DrawJpeg.
void SharedDecode(benchmark::State& state) {
    const auto& frame = CameraFrame();
    ScreenState screen(ScreenState::Kind::Live, 0);
    screen.SetPictureArea(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int width = 0;
    for (auto _ : state) {
        std::shared_ptr<ScreenPicture> picture;
        const BitmapImage bmp = CDiv::JpegToBmpWithPicture(frame.data(), frame.size(), screen, 0, picture);
        if (!bmp || !picture) state.SkipWithError("decode failed");
        width = picture->width;
        benchmark::DoNotOptimize(bmp.Data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["picture_width"] = width;
}
BENCHMARK(SharedDecode)->Args({640, 480})->Args({200, 150});

// The reduction alone of a decoded frame to a tile's picture: areas 640 x 480 (full
// size), 215 x 180 (a 16-screen tile, 1/2), 160 x 120 (1/4) and 80 x 60 (1/8), each
// upright and turned. ReducePicture reads the whole decoded bitmap, mostly from memory;
// ReduceFreshRows takes its rows from the frame's first 8, which stay in the cache as
// the rows do that the decoder has just written.
void ReducePicture(benchmark::State& state) {
    const auto& frame = CameraFrame();
    const BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
    const ScreenSize cover{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const int flip = static_cast<int>(state.range(2));
    int width = 0;
    for (auto _ : state) {
        const auto picture = PictureFromBitmap(bmp, cover, flip);
        if (!picture) state.SkipWithError("no picture");
        width = picture->width;
        benchmark::DoNotOptimize(picture->pixels.get());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["picture_width"] = width;
}

void ReduceFreshRows(benchmark::State& state) {
    const auto& frame = CameraFrame();
    const BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
    const ScreenSize cover{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const int flip = static_cast<int>(state.range(2));
    PictureReducer reducer;
    for (auto _ : state) {
        if (!reducer.Start(bmp.Width(), bmp.Height(), cover, flip)) state.SkipWithError("no picture");
        for (int y = 0; y < bmp.Height(); ++y) reducer.AddRow(bmp.Row(bmp.Height() - 1 - y % 8));
        const auto picture = reducer.Finish();
        benchmark::DoNotOptimize(picture.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void ReductionAreas(benchmark::internal::Benchmark* b) {
    b->ArgNames({"area_w", "area_h", "flip"})
        ->ArgsProduct({{640}, {480}, {0, 1}})
        ->ArgsProduct({{215}, {180}, {0, 1}})
        ->ArgsProduct({{160}, {120}, {0, 1}})
        ->ArgsProduct({{80}, {60}, {0, 1}});
}
BENCHMARK(ReducePicture)->Apply(ReductionAreas);
BENCHMARK(ReduceFreshRows)->Apply(ReductionAreas);

// One whole-frame comparison of two decoded frames (a camera's motion step).
void MotionCheck(benchmark::State& state) {
    const auto& frame = CameraFrame();
    const BitmapImage a = CDiv::JpegToBmp(frame.data(), frame.size());
    BitmapImage b = a;
    for (int r = 100; r < 200; ++r)
        for (int x = 0; x < 300 * 3; ++x) b.Row(r)[x] = static_cast<std::uint8_t>(b.Row(r)[x] + 40);
    CMotionDetect detector;
    for (auto _ : state) {
        int average = 0, black = 0, ready = 0;
        benchmark::DoNotOptimize(detector.Check(a.Data(), a.FileSize(), b.Data(), b.FileSize(), &average, &black, &ready));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MotionCheck);

// The motion step of many cameras taken in turn, as their receive threads do: each frame
// decoded at full size with its tile and compared with the camera's previous frame,
// which by then has left the cache. Argument 1: the comparison counts the rows while
// they are decoded (1) or walks both frames afterwards (0).
void MotionStepOfCameras(benchmark::State& state) {
    const auto& frame = CameraFrame();
    const int cameras = static_cast<int>(state.range(0));
    const bool whileDecoded = state.range(1) == 1;
    std::vector<BitmapImage> previous(static_cast<std::size_t>(cameras));
    std::vector<CMotionDetect> detectors(static_cast<std::size_t>(cameras));
    ScreenState screen(ScreenState::Kind::Live, 0);
    screen.SetPictureArea(215, 180);
    int camera = 0;
    for (auto _ : state) {
        BitmapImage& reference = previous[static_cast<std::size_t>(camera)];
        CMotionDetect& detector = detectors[static_cast<std::size_t>(camera)];
        ChangedPixels::Against against;
        if (whileDecoded) against.reference = reference;
        std::shared_ptr<ScreenPicture> picture;
        BitmapImage current = CDiv::JpegToBmpWithPicture(frame.data(), frame.size(), screen, 0, picture, {&against});
        if (!current || !picture) state.SkipWithError("decode failed");
        int average = 0, black = 0, ready = 0;
        if (reference) {
            if (against.Counted(current, reference))
                benchmark::DoNotOptimize(detector.CheckCounted(current.Data(), current.FileSize(), reference.Data(),
                                                               reference.FileSize(), against.counts, &average, &black,
                                                               &ready));
            else
                benchmark::DoNotOptimize(detector.Check(current.Data(), current.FileSize(), reference.Data(),
                                                        reference.FileSize(), &average, &black, &ready));
        }
        reference = std::move(current);
        camera = (camera + 1) % cameras;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MotionStepOfCameras)->Args({16, 0})->Args({16, 1});

void BmpToJpegQuality30(benchmark::State& state) {
    g_Settings.JPEGQUA = 30;
    PublishSettings();
    const auto& frame = CameraFrame();
    const BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
    std::vector<std::uint8_t> jpeg;
    for (auto _ : state) {
        if (CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg) != 0) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BmpToJpegQuality30);

void StructureOfAFrame(benchmark::State& state) {
    const auto& frame = CameraFrame();
    for (auto _ : state)
        if (JpegStructure::PictureLength(frame.data(), frame.size()) != frame.size()) state.SkipWithError("not whole");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(StructureOfAFrame);

}  // namespace
