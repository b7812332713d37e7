#pragma once
// The connection table g_CamSlot: 64 slots, one per connecting or connected camera,
// and the receive and command threads that run on them.
//
// The control operations (connect, stop, free) may be called from any thread; they
// take the table's control lock, which no worker ever takes. Workers touch only their
// own slot. The table joins every thread it started before it goes.

#include "platform/Global.h"
#include "platform/WorkerGroup.h"
#include "video/network/Http.h"
#include "video/slots/CamSlot.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class StreamSink;

class CCamSlotTable {
public:
    static constexpr int kSlots = 64;

    enum class StopResult {
        Requested,         // state 2 written, user emptied, the worker woken
        AlreadyRequested,  // the slot was in state 2: nothing more is requested
        NotConnected,      // the slot is free
    };

    CCamSlotTable();
    ~CCamSlotTable();
    CCamSlotTable(const CCamSlotTable&) = delete;
    CCamSlotTable& operator=(const CCamSlotTable&) = delete;

    // Slot access; index must be 0..63. The control operations below take any index
    // and treat one outside the table as a free slot.
    CAMSLOT& operator[](int index) { return m_slots[static_cast<std::size_t>(index)]; }
    const CAMSLOT& operator[](int index) const { return m_slots[static_cast<std::size_t>(index)]; }
    static bool IsIndex(int index) { return index >= 0 && index < kSlots; }

    // As the camera grid's creation does: every slot free, no screen, no connect
    // error, both seconds counters 0.
    void ResetAll();

    // The lowest free slot, or -1.
    int FindFree() const;
    // The lowest slot that is not free and carries exactly this name, or -1.
    int FindSlot(std::string_view name) const;

    // Network connect: fills the lowest free slot (or the slot index, when one is given),
    // publishes state 1 and starts its receive thread with the sink. The slot's index,
    // or -1 when none is free (or the given one is not).
    int StartNetwork(const SlotFill& fill, std::unique_ptr<StreamSink> sink, HttpTimeouts timeouts = {}, int index = -1);

    // Analog connect: fills the lowest free slot and publishes state 1 (-1 when none is
    // free); MarkConnected sets state 3 once the capture reader has started or failed.
    int TakeAnalog(const SlotFill& fill);
    void MarkConnected(int index);
    // Analog disconnect, after the capture reader has stopped: name emptied, state 0.
    void FreeAnalog(int index);

    // Network disconnect, first half: state 2, user emptied, the receive thread woken.
    // generation receives the slot's connect count, for FinishStop.
    StopResult RequestStop(int index, std::uint64_t* generation = nullptr);
    bool IsFree(int index) const { return !IsIndex(index) || (*this)[index].State() == kSlotFree; }
    // Network disconnect, second half, once IsFree: joins the ended thread and empties
    // the name. False while the slot is not free. When another connect has taken the
    // slot since (its generation differs), the stopped worker is gone already: true,
    // and the new camera's name is left alone.
    bool FinishStop(int index, std::uint64_t generation);
    // The whole hand-shake: request, wait up to wait for the slot to be freed, finish.
    // False when the slot was not freed in time (the name stays).
    bool Disconnect(int index, std::chrono::milliseconds wait);

    // Shutdown: wakes every receive thread to end (state 2, as RequestStop) and returns.
    void RequestStopAll();
    // Stops every receive and command thread and joins them, each receive thread once it
    // has freed its slot before the deadline. One that has not (a disk write that does
    // not return) is left running and keeps its slot, name and thread: the table must
    // not go while it runs. Returns the names of the cameras whose threads were left.
    std::vector<std::string> StopAll(std::chrono::steady_clock::time_point deadline =
                                         std::chrono::steady_clock::time_point::max());

    // Starts a pan/tilt/zoom or preset command on a thread of its own with its own
    // copy of the request. False once the table has stopped. A preset command's lines
    // go through the log route of the thread that starts it (its camera's).
    bool StartCameraControl(CameraRequest request);
    bool StartPresetControl(CameraRequest request);

    // Receive threads started and not yet joined.
    int StreamThreads() const;

private:
    StopResult RequestStopLocked(int index);
    void JoinLocked(int index);
    CAMSLOT& TakeLocked(int index, const SlotFill& fill);

    std::array<CAMSLOT, kSlots> m_slots;
    std::array<std::thread, kSlots> m_threads;
    std::array<std::uint64_t, kSlots> m_generations{};  // connects per slot
    mutable std::mutex m_control;
    WorkerGroup m_commands;
};

extern Global<CCamSlotTable> g_CamSlot;
