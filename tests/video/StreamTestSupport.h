/*
 * Lets receive-loop tests watch what a sink is handed. `StreamCounts` sits behind a shared
 * pointer, so a test can still read the counts and the slot state seen at destruction after the
 * loop has dropped its `CountingSink`. `TestScreens` holds 64 screens: 255 means free and 0 means
 * taken. `Claim` takes a screen and `OnEnd` gives it back. `CameraFill` builds a `SlotFill` for a
 * local camera.
 */
#pragma once
// A sink that counts what the receive loop hands on, and a table of screens that a
// sink claims and lets go, for the receive-thread and connection-table tests.

#include "video/JpegCheck.h"
#include "video/network/StreamSink.h"
#include "video/slots/CamSlot.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct TestScreens {
    struct Screen {
        std::atomic<int> free{255};
        std::atomic<int> slot{0};
        std::atomic<int> frames{0};
    };
    std::array<Screen, 64> screens;

    // Returns `wanted` once its screen has gone from free (255) to taken (0) with `slotIndex`
    // stored; returns -1 when another claim already holds it. The compare-exchange lets only one
    // of several racing claims win; `wanted` must lie in 0..63.
    int Claim(int wanted, int slotIndex) {
        int expected = 255;
        if (!screens[static_cast<std::size_t>(wanted)].free.compare_exchange_strong(expected, 0)) return -1;
        screens[static_cast<std::size_t>(wanted)].slot = slotIndex;
        return wanted;
    }
    int InUse() const {
        int n = 0;
        for (const auto& s : screens) n += s.free.load() == 0 ? 1 : 0;
        return n;
    }
};

struct StreamCounts {
    std::atomic<int> started{0}, connected{0}, connectFailed{0}, receiveFailed{0}, frames{0}, blocks{0}, ended{0};
    std::atomic<int> undecodable{0};
    std::atomic<int> framesWithConnectError{0};  // frames that came while the tile still showed an error
    // Stays -1 until the sink's destructor runs, and is still -1 then if neither `OnStart` nor
    // `OnEnd` ever gave the sink a slot.
    std::atomic<int> stateWhenDestroyed{-1};
    std::atomic<bool> destroyed{false};
    std::mutex mutex;
    std::set<std::string> distinctFrames;

};

class CountingSink : public StreamSink {
public:
    CountingSink(std::shared_ptr<StreamCounts> counts, TestScreens* screens = nullptr, bool decode = true)
        : m_counts(std::move(counts)), m_screens(screens), m_decode(decode) {}
    ~CountingSink() override {
        m_counts->stateWhenDestroyed = m_slot ? m_slot->State() : -1;
        m_counts->destroyed = true;
    }

    void OnStart(CAMSLOT& slot) override {
        m_slot = &slot;
        ++m_counts->started;
    }
    void OnConnectFailed(CAMSLOT&) override { ++m_counts->connectFailed; }
    void OnConnected(CAMSLOT&) override { ++m_counts->connected; }
    void OnReceiveFailed(CAMSLOT&) override { ++m_counts->receiveFailed; }
    void OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) override {
        slot.secondsSinceShown.store(0, std::memory_order_relaxed);
        if (slot.config.recordCounter) slot.config.recordCounter->fetch_add(1);
        // Frames are checked for decoding only when the sink was built with `decode` true, the
        // default.
        if (m_decode && !jpegcheck::Decodes(jpeg, length)) ++m_counts->undecodable;
        if (slot.connectError.load(std::memory_order_relaxed) != 0) ++m_counts->framesWithConnectError;
        {
            std::lock_guard lock(m_counts->mutex);
            // Keeps at most 16 entries; identical frame bytes collapse into one, so the set's size
            // shows whether frames differed.
            if (m_counts->distinctFrames.size() < 16)
                m_counts->distinctFrames.emplace(reinterpret_cast<const char*>(jpeg), length);
        }
        const int screen = slot.screen.load(std::memory_order_relaxed);
        // The slot's screen must be `kNoScreen` or an index below 64.
        if (m_screens && screen != kNoScreen) ++m_screens->screens[static_cast<std::size_t>(screen)].frames;
        ++m_counts->frames;
    }
    void OnBlock(CAMSLOT&) override { ++m_counts->blocks; }
    void OnEnd(CAMSLOT& slot) override {
        m_slot = &slot;
        const int screen = slot.screen.load(std::memory_order_relaxed);
        if (m_screens && screen != kNoScreen) {
            auto& s = m_screens->screens[static_cast<std::size_t>(screen)];
            s.slot = 0;
            // The release store comes after `slot = 0`, so a claimant whose compare-exchange sees
            // 255 also sees the cleared slot.
            s.free.store(255, std::memory_order_release);
        }
        ++m_counts->ended;
    }

private:
    std::shared_ptr<StreamCounts> m_counts;
    TestScreens* m_screens;
    bool m_decode;
    CAMSLOT* m_slot = nullptr;
};

inline SlotFill CameraFill(const std::string& name, std::uint16_t port, int screen = kNoScreen,
                           const std::string& path = "nphMotionJpeg?Resolution=320x240&amp;Quality=Motion") {
    SlotFill f;
    f.name = name;
    f.screen = screen;
    f.config.address = {127, 0, 0, 1};
    f.config.port = port;
    f.config.streamPath = path;
    f.config.displayRate = 5;
    f.config.recordRate = 1;
    return f;
}
