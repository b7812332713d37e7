#pragma once
// One connection slot: a connected camera's settings, copied from its record at
// connect time, and the marks and counters that other services read and write.
//
// Hand-over: the connect fills a free slot and then publishes state 1 (release);
// the slot's worker reads the state with acquire. While the slot is not free its
// configuration does not change; only the name (renaming) and the user (emptied by
// a disconnect) do, and those two are read and written under the slot's own lock.

#include "app/ScheduleBlock.h"
#include "platform/Socket.h"
#include "platform/SocketWaker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CCgi;
class CNCamera;

// State word values.
enum CamSlotState : int {
    kSlotFree = 0,
    kSlotConnecting = 1,
    kSlotStopRequested = 2,
    kSlotConnected = 3,
};

inline constexpr int kNoScreen = 255;

// What stays fixed while the slot runs.
struct CamSlotConfig {
    static constexpr std::size_t kMaxDirectory = 512;
    static constexpr std::size_t kMaxDevice = 256;

    IPv4Address address{};  // network cameras
    std::uint16_t port = 0;
    std::string password;   // at most 36 bytes
    std::string device;     // analog cameras: capture device name
    int input = 0;          // analog cameras: capture input
    int displayRate = 0;
    int flip = 0;
    int recordMode = 0;     // 0 none, 1 continuous, 2 on motion
    int recordRate = 0;
    int preSeconds = 0;
    int postSeconds = 0;
    int sensitivity = 0;
    int eventFlag = 0;
    std::string streamPath;
    std::string modelName;
    std::string homeDir;    // at most 512 bytes; empty = none
    std::string mirrorDir;
    ScheduleBlock schedule;
    // Frames recorded this hour; shared with the camera's record, so it stays valid
    // whatever happens to the list that holds the record.
    std::shared_ptr<std::atomic<int>> recordCounter;
};

// Everything a connect puts into a slot.
struct SlotFill {
    static constexpr std::size_t kMaxName = 36;
    static constexpr std::size_t kMaxUser = 36;
    static constexpr std::size_t kMaxPassword = 36;

    int analog = 0;
    std::string name;
    std::string user;
    int screen = kNoScreen;
    CamSlotConfig config;
};

// A camera name as a slot holds it: cut to 36 bytes on a character boundary. Names
// are looked up in slots (and on their screens' captions) in this form, so that a
// longer name from an older file finds the slot it was connected in.
std::string SlotName(std::string_view name);
// Whether two camera names are one name as slots hold them, ignoring case; names of 36
// bytes or fewer compare whole. Records kept by camera name (presets) are found this
// way, so that a camera and its slot find the same record.
bool SlotNamesEqualNoCase(std::string_view a, std::string_view b);

// What a network connect copies from the camera record and its model. The record
// counter is the one the caller keeps for this camera. nullopt when the record's
// address is no IPv4 address or its port lies outside 1..65535.
std::optional<SlotFill> NetworkSlotFill(const CNCamera& camera, const CCgi& model, int screen,
                                        std::shared_ptr<std::atomic<int>> recordCounter);

class CAMSLOT {
public:
    CAMSLOT() = default;
    CAMSLOT(const CAMSLOT&) = delete;
    CAMSLOT& operator=(const CAMSLOT&) = delete;

    int index = 0;
    std::atomic<int> state{kSlotFree};
    std::atomic<int> analog{0};
    std::atomic<int> screen{0};

    CamSlotConfig config;

    // Marks and counters.
    std::atomic<int> connectError{0};
    std::atomic<int> recordingError{0};       // bit 0 while recording writes fail
    std::atomic<int> secondsSinceRecorded{0};
    std::atomic<int> secondsSinceShown{0};
    int lastMotion = 0;                       // analog processing only
    std::string command;                      // the worker's own: its pending preset command

    // Wakes the worker's socket and pauses when a stop is requested.
    SocketWaker waker;

    int State() const { return state.load(std::memory_order_acquire); }
    void SetState(int s) { state.store(s, std::memory_order_release); }

    std::string Name() const;
    void SetName(std::string_view name);  // cut to 36 bytes on a character boundary
    bool NameIs(std::string_view name) const;  // exact comparison with SlotName(name)
    std::string User() const;
    void ClearUser();
    bool UserIs(std::string_view user) const;

    // Copies a connect's values in; only while the slot is free. State, connect error
    // and the seconds-since-shown counter are left alone.
    void Fill(const SlotFill& fill);

private:
    mutable std::mutex m_textLock;
    std::string m_name;
    std::string m_user;
};
