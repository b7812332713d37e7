// Playback at "Max fps": reading the frames of an hourly recording one after the other,
// with and without drawing them into a tile of the 16-screen layout, and one frame
// back from a frame in the middle of the file.

#include "app/Settings.h"
#include "video/picture/JpegCodec.h"
#include "video/playback/MjpPlayer.h"
#include "video/screens/Div.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Number of frames written to the recording; each frame's index goes into two bytes (i / 256, i %
// 256), so 200 fits with the high byte 0.
constexpr int kFrames = 200;

// Each pixel byte is its column divided by 3 plus noise 0 to 15 from a generator seeded with seed.
// The largest value is 213 + 15 = 228, so no byte wraps. Different seeds give different pictures
// at the same resolution.
std::vector<std::uint8_t> Frame(int seed) {
    std::mt19937 noise(static_cast<unsigned>(seed));
    const int width = 640, height = 480;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3 % width) / 3 + noise() % 16);
    JpegCodec::EncodeSource source;
    source.firstRow = rgb.data();
    source.rowStep = width * 3;
    source.width = width;
    source.height = height;
    std::vector<std::uint8_t> jpeg;
    JpegCodec::Encode(source, 75, jpeg);
    return jpeg;
}

void Append(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A recording of kFrames frames in the recorder's format; its path.
const std::string& RecordingPath() {
    // Built once on first call as a function static, so every benchmark reads the same file. Even
    // frames hold Frame(1) and odd frames Frame(2), so consecutive frames differ.
    static const std::string path = [] {
        std::vector<std::uint8_t> file;
        const std::vector<std::uint8_t> frames[2] = {Frame(1), Frame(2)};
        for (int i = 0; i < kFrames; ++i) {
            // The frame index as four bytes, the first two zero; for example, i = 7 gives 0, 0, 0,
            // 7. It is written twice after the timestamp marker.
            const std::string word{0, 0, static_cast<char>(i / 256), static_cast<char>(i % 256)};
            // Only the first frame is preceded by the file header; each later frame begins with
            // the boundary line instead.
            if (i == 0) Append(file, std::string("bench          ") + std::string("\0\0\1\1", 4) + "2026030907000020260309080000");
            else Append(file, "\n--myboundary\nContent-type: image/jpeg\n\n");
            Append(file, "--mytimestamp\r" + word + word + "--option\r" + std::string(4, '\0'));
            Append(file, i == 0 ? "--myboundary" : "--myboundary\rContent-type: image/jpeg\r\r");
            file.insert(file.end(), frames[i % 2].begin(), frames[i % 2].end());
        }
        char dir[] = "/tmp/kavorn-bench-XXXXXX";
        // The recording sits in a fresh directory made by mkdtemp, and nothing here removes it
        // afterwards.
        const std::string p = std::string(mkdtemp(dir)) + "/bench_20260309_07.mjp";
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void PlayRecording(benchmark::State& state) {
    const bool draw = state.range(0) != 0;
    const std::string& path = RecordingPath();
    ScreenState screen(ScreenState::Kind::Playback, 0);
    screen.SetPictureArea(200, 150);
    // ReadFrame fills this 640 KiB buffer with one frame's picture; length gives how much of it is
    // used.
    std::vector<std::uint8_t> buffer(640 * 1024);
    const int file = ::open(path.c_str(), O_RDONLY);
    std::int64_t frames = 0;
    for (auto _ : state) {
        ::lseek(file, 0, SEEK_SET);
        int option = 0;
        std::uint32_t seconds = CMjpPlayer::kNoSeconds;
        for (;;) {
            std::int64_t start = 0;
            std::size_t length = 0;
            // A result of zero or less ends the pass.
            if (MjpFrameReader::ReadFrame(file, path, buffer, start, length, option, seconds) <= 0) break;
            if (draw) CDiv::DrawJpeg(buffer.data(), length, screen, nullptr, 0, 0, 0, 0, 0, option, 0);
            ++frames;
        }
    }
    ::close(file);
    // Items are frames, so the reported rate is frames read, or read and drawn, per second.
    state.SetItemsProcessed(frames);
}
// Argument 0 only reads; argument 1 also draws each frame into the 200 x 150 tile.
BENCHMARK(PlayRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void OneFrameBack(benchmark::State& state) {
    const std::string& path = RecordingPath();
    const int file = ::open(path.c_str(), O_RDONLY);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    std::vector<std::uint8_t> buffer(640 * 1024);
    // Seeking to the end yields the file size, which the loop below halves to find the middle.
    screen.fileSize = ::lseek(file, 0, SEEK_END);
    // The frame on screen is the first one that ends past the middle of the file.
    std::int64_t shown = 0;
    ::lseek(file, 0, SEEK_SET);
    while (shown < screen.fileSize / 2) {
        std::int64_t start = 0;
        std::size_t length = 0;
        int option = 0;
        std::uint32_t seconds = CMjpPlayer::kNoSeconds;
        shown = MjpFrameReader::ReadFrame(file, path, buffer, start, length, option, seconds);
    }
    for (auto _ : state) {
        // ApplySeek moves bytePosition. Resetting it makes every iteration start from the same
        // frame, instead of stepping further back each time.
        screen.bytePosition = shown;
        CMjpPlayer::ApplySeek(file, screen, 9, buffer);
        benchmark::DoNotOptimize(screen.bytePosition.load());
    }
    ::close(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneFrameBack);

}  // namespace
