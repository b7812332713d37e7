#pragma once
// What a network camera's receive loop does with its frames: shows them in the
// camera's screen at the display rate, records them at the record rate (continuously,
// or around motion found by comparing decoded frames), moves the camera to the preset
// of a zone that saw motion, raises the motion event and reports the frame rate of the
// selected screen. The camera bar starts a slot's receive thread with one of these:
//     g_CamSlot->StartNetwork(fill, std::make_unique<CameraStreamSink>());
//
// It runs on the slot's receive thread only. Pacing uses the steady clock; ring times,
// file names and the schedule use local time. A camera without a screen (255) gets no
// screen updates.

#include "cameras/CameraDlgData.h"
#include "cameras/PreSet.h"
#include "platform/Clock.h"
#include "video/motion/MotionDetect.h"
#include "video/motion/RingFrame.h"
#include "video/network/Http.h"
#include "video/network/StreamSink.h"
#include "video/screens/Div.h"

#include <functional>
#include <memory>

class ScreenState;
struct CamSlotConfig;

class CameraStreamSink : public StreamSink {
public:
    static constexpr int kMovesInARow = 4;    // the 5th zone hit resets the zone detector
    static constexpr int kMovePause = 6;      // seconds beyond the preset's run time
    static constexpr long long kHourMs = 3600000;
    // The most pre-event frames a ring holds.
    static constexpr long long kMaxPreEventFrames = CameraDlgData::kMaxEventFrames;

    struct Hooks {
        // Sends a preset command on a thread of its own; g_CamSlot's when empty.
        std::function<void(CameraRequest)> startPreset;
        // The frame rate of the camera on a screen, each second, and -1 when the camera
        // goes; when empty, the status bar gets the rate of the main frame's selected
        // live screen, and -1 (no rate) when any camera goes.
        std::function<void(int screen, int framesPerSecond)> frameRate;
        // Plays the alarm sound; theAction's when empty.
        std::function<void()> alarm;
    };

    CameraStreamSink();
    explicit CameraStreamSink(Hooks hooks);
    ~CameraStreamSink() override;

    void OnStart(CAMSLOT& slot) override;
    void OnConnectFailed(CAMSLOT& slot) override;
    void OnConnected(CAMSLOT& slot) override;
    void OnReceiveFailed(CAMSLOT& slot) override;
    void OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) override;
    void OnBlock(CAMSLOT& slot) override;
    void OnEnd(CAMSLOT& slot) override;

    // Visibility of screen s in the camera grid (frame test: draw into it; status test:
    // redraw its status).
    static bool FrameTest(int s);
    static bool StatusTest(int s);

private:
    ScreenState* Screen(const CAMSLOT& slot) const;
    void ShowStatus(const CAMSLOT& slot) const;
    void SetLiveState(const CAMSLOT& slot, int state, bool visibleOnly = true) const;
    void LiveStateReset(const CAMSLOT& slot) const;
    long long Ms(Clock::SteadyPoint since) const;

    // The frame at full size, with what the extras ask for; none when it does not
    // decode.
    BitmapImage Decode(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length, DecodeExtras extras);
    // Whether a motion write would record now (a folder to write to, inside the schedule).
    static bool Writes(const CamSlotConfig& cfg);
    // The decoded frame the motion step will compare the coming one with in a whole-frame
    // check; none when it has none at hand or will not run that check.
    BitmapImage PlannedReference() const;
    // Logs the first refused frame of the camera (JpegCodec's limits).
    void NoteRefusal(const CAMSLOT& slot);
    // decoded is the frame's full-size decode, none when it did not decode; false then
    // (the rest of the frame's handling is skipped). extras are those of the decode.
    bool MotionStep(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length, BitmapImage decoded,
                    const DecodeExtras& extras);
    int Compare(const BitmapImage& current, const BitmapImage& reference, bool postPhase);
    void ZoneHit(CAMSLOT& slot, bool normalPhase);
    // Writes the ring as the motion step does and counts the frames written for the
    // recording log; the writer's result.
    int SaveMotionFrames(CAMSLOT& slot, const std::string& name);
    void PresetReturn(CAMSLOT& slot);
    void Continuous(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length);
    void SendPreset(CAMSLOT& slot, int preset);
    void ReportRate(int screen, int framesPerSecond) const;
    bool ZonesActive() const;

    Hooks m_hooks;

    // Motion state; it survives reconnections.
    int m_n = 0;  // pre-event frames
    int m_p = 0;  // post-event frames
    FrameRing m_ring;  // frames as received; the newest entry also decoded
    int m_ringIndex = 0;
    int m_bitmapEntry = -1;  // the entry that keeps its decode
    int m_postCountdown = 0;
    BitmapImage m_kept;
    ChangedPixels::Against m_against;  // the current frame's counts, taken while it is decoded
    std::vector<std::uint8_t> m_recorded;  // the current frame as written, made while it is decoded
    int m_ready = 0;
    int m_everReady = 0;
    int m_measure = 0;
    int m_zone = 0;
    int m_zonesUsed = 0;
    int m_moving = 0;
    int m_returned = 0;
    int m_moves = 0;
    bool m_presetFound = false;
    CPreSet m_preset;
    PresetZones m_zones;  // the preset record's zones for drawing
    std::unique_ptr<CMotionDetect> m_detector;
    bool m_saved = false;  // the motion step recorded the current frame
    bool m_refusalLogged = false;

    // Pacing, per connection.
    Clock::SteadyPoint m_displayClock{}, m_secondClock{}, m_motionClock{}, m_continuousClock{}, m_moveClock{};
    long long m_shown = 0, m_shownThisSecond = 0, m_k1 = 0, m_k2 = 0;
};
