#pragma once
// The capture reader of one connected analog or USB camera: a GStreamer pipeline from
// the camera's capture device (through the backend of video/capture/CaptureDevices.h) into an
// appsink that keeps the newest frame. Every frame is shown in the camera's screen as
// network pictures are (scaled down to cover the tile, no picture while the grid changes
// page or the screen is out of sight); when the camera records, a frame timer of
// 1000 / record rate ms runs its CAnalogRecorder on the newest frame.
//
// The device is found one of two ways, each a "graph set": set A (Card) takes the first
// capture card of the camera's device name with at least input analog inputs and
// selects that input; set B (ByName) takes the input-th device of that name. The bar
// tries A, then B. Starting one closes the other.
//
// Threads: Init, Start, Stop and OnTimer run on the user-interface thread; GStreamer's
// streaming thread hands frames over and draws into the screen. Stop ends the pipeline
// (and with it that thread) and retires the writer, which writes the frames still
// waiting on its own threads (CAnalogFrameWriter::EndRetired joins it at exit).

#include "video/capture/AnalogFrameWriter.h"
#include "video/capture/AnalogRecorder.h"
#include "video/capture/CaptureDevices.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

class CCaptureVideo {
public:
    enum class GraphSet { Card = 0, ByName = 1 };

    struct StartArgs {
        std::string deviceName;  // CP932
        int input = 0;
        int slot = 0;
        int displayRate = 0;
        int frameSize = 0;  // the record's resolution index
        // Record mode, rates, motion settings, folders and counter; the device label
        // is the reader's.
        CAnalogRecorder::Setup recording;
    };

    // Starts the frame timer with a period in ms, or stops it with 0.
    using TimerControl = std::function<void(int periodMs)>;

    struct Size {
        int width = 0;
        int height = 0;
    };
    // 0 640 x 480, 2 160 x 120, any other value 320 x 240.
    static Size FrameSize(int frameSize);

    CCaptureVideo();
    ~CCaptureVideo();
    CCaptureVideo(const CCaptureVideo&) = delete;
    CCaptureVideo& operator=(const CCaptureVideo&) = delete;

    // screen: the live screen that shows the camera (kNoScreen for none). Returns 0.
    int Init(int screen, TimerControl timer);
    // 0 running, 1 failed (the reason is in the application log).
    int Start(GraphSet set, const StartArgs& args);
    // Ends the pipeline and the timer, frees the ring, gives the screen no picture and
    // leaves what waits to the retired writer. Any number of times; never waits for the
    // disk.
    void Stop();
    // One tick of the frame timer.
    void OnTimer();

    bool Running() const { return m_pipeline != nullptr; }
    GraphSet SetInUse() const { return m_set; }
    int TimerPeriod() const { return m_timerPeriod; }
    // Frames the pipeline has delivered so far.
    std::uint64_t FramesDelivered() const;
    const CAnalogRecorder* Recorder() const { return m_recorder.get(); }
    // Waits until the recordings handed over so far are written (tests).
    bool WaitWritten(std::chrono::milliseconds timeout);

private:
    friend struct CaptureCallbacks;
    void TakeSample(GstSample* sample);
    void ShowInScreen(GstSample* sample);
    void OnPipelineError(const std::string& text);
    bool BuildPipeline(GraphSet set, const CaptureTarget& target, Size size);
    void ClosePipeline();
    void SetTimer(int periodMs);

    int m_screen = -1;
    TimerControl m_timer;
    int m_timerPeriod = 0;
    GraphSet m_set = GraphSet::Card;
    StartArgs m_args;

    GstElement* m_pipeline = nullptr;
    std::unique_ptr<CAnalogFrameWriter> m_writer;
    std::unique_ptr<CAnalogRecorder> m_recorder;

    mutable std::mutex m_sampleMutex;  // guards the newest sample, its number and the overlay
    GstSample* m_latest = nullptr;
    std::uint64_t m_delivered = 0;
    std::uint64_t m_ticked = 0;  // the number of the last sample a tick used
    std::string m_overlay;
    std::atomic<bool> m_errorLogged{false};
};
