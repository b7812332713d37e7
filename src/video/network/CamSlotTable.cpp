/*
 * Runs the slot table's life cycle under its one control lock. A connect takes the lowest free
 * slot (or a given one), joins any ended thread left on it, raises its generation and publishes
 * state 1 before a network slot's receive thread starts. A stop moves the slot to state 2 and
 * wakes its worker. The worker frees the slot itself; FinishStop or StopAll then join the thread
 * and empty the name, and the generation tells a stop's own connect from a later one. Analog slots
 * run no thread here and are freed by FreeAnalog. Waits for a slot to become free poll every 5 ms
 * outside the lock.
 */
#include "video/network/CamSlotTable.h"

#include "app/ThreadLog.h"
#include "video/network/CameraThreads.h"
#include "video/network/StreamSink.h"

#include <utility>

Global<CCamSlotTable> g_CamSlot("g_CamSlot");

CCamSlotTable::CCamSlotTable() {
    // Each slot carries its own position so the lookups can return it.
    for (int i = 0; i < kSlots; ++i) m_slots[static_cast<std::size_t>(i)].index = i;
}

// StopAll without a deadline waits for every receive thread to free its slot.
CCamSlotTable::~CCamSlotTable() { StopAll(); }

void CCamSlotTable::ResetAll() {
    std::lock_guard lock(m_control);
    for (CAMSLOT& s : m_slots) {
        if (s.State() != kSlotFree) continue;  // a running worker keeps its slot
        s.screen.store(kNoScreen, std::memory_order_relaxed);
        s.connectError.store(0, std::memory_order_relaxed);
        s.secondsSinceRecorded.store(0, std::memory_order_relaxed);
        s.secondsSinceShown.store(0, std::memory_order_relaxed);
    }
}

// Takes no lock itself; the connect operations call it while holding m_control, so two connects
// cannot pick the same slot.
int CCamSlotTable::FindFree() const {
    for (const CAMSLOT& s : m_slots)
        if (s.State() == kSlotFree) return s.index;
    return -1;
}

int CCamSlotTable::FindSlot(std::string_view name) const {
    for (const CAMSLOT& s : m_slots)
        if (s.State() != kSlotFree && s.NameIs(name)) return s.index;
    return -1;
}

void CCamSlotTable::JoinLocked(int index) {
    std::thread& t = m_threads[static_cast<std::size_t>(index)];
    if (t.joinable()) t.join();
}

CAMSLOT& CCamSlotTable::TakeLocked(int index, const SlotFill& fill) {
    JoinLocked(index);  // the thread that freed it has finished its last act
    // The generation changes on every connect, so a FinishStop that holds an older one leaves the
    // new occupant alone.
    ++m_generations[static_cast<std::size_t>(index)];
    CAMSLOT& slot = (*this)[index];
    slot.Fill(fill);
    slot.waker.Reset();
    return slot;
}

int CCamSlotTable::StartNetwork(const SlotFill& fill, std::unique_ptr<StreamSink> sink, HttpTimeouts timeouts, int index) {
    std::lock_guard lock(m_control);
    // A given index must be in range and free; otherwise the call fails rather than taking another
    // slot.
    if (index < 0) index = FindFree();
    else if (!IsIndex(index) || (*this)[index].State() != kSlotFree) index = -1;
    if (index < 0) return -1;
    CAMSLOT& slot = TakeLocked(index, fill);
    slot.analog.store(0, std::memory_order_relaxed);
    // State 1 is published before the thread starts, so a stop requested at once finds a slot that
    // it can move to state 2.
    slot.SetState(kSlotConnecting);
    // The thread gets a reference into m_slots. m_threads[index] is not joinable here because
    // TakeLocked joined it, and assigning over a joinable std::thread would call std::terminate.
    m_threads[static_cast<std::size_t>(index)] = std::thread(CameraStreamThread, std::ref(slot), std::move(sink), timeouts);
    return index;
}

int CCamSlotTable::TakeAnalog(const SlotFill& fill) {
    std::lock_guard lock(m_control);
    const int index = FindFree();
    if (index < 0) return -1;
    CAMSLOT& slot = TakeLocked(index, fill);
    // Analog slots get no thread, so JoinLocked, RequestStopAll and StopAll pass them by.
    slot.analog.store(1, std::memory_order_relaxed);
    slot.SetState(kSlotConnecting);
    return index;
}

void CCamSlotTable::MarkConnected(int index) {
    if (!IsIndex(index)) return;
    std::lock_guard lock(m_control);
    (*this)[index].SetState(kSlotConnected);
}

void CCamSlotTable::FreeAnalog(int index) {
    if (!IsIndex(index)) return;
    std::lock_guard lock(m_control);
    CAMSLOT& slot = (*this)[index];
    // There is no thread to join here; the name is emptied before the slot is published free.
    slot.SetName("");
    slot.SetState(kSlotFree);
}

CCamSlotTable::StopResult CCamSlotTable::RequestStop(int index, std::uint64_t* generation) {
    if (!IsIndex(index)) return StopResult::NotConnected;
    std::lock_guard lock(m_control);
    // The generation is read under the same lock as the request, so it is that of the connect
    // being stopped.
    if (generation) *generation = m_generations[static_cast<std::size_t>(index)];
    return RequestStopLocked(index);
}

CCamSlotTable::StopResult CCamSlotTable::RequestStopLocked(int index) {
    CAMSLOT& slot = (*this)[index];
    int state = slot.State();
    // compare_exchange_weak reloads state when it fails, whether spuriously or because the worker
    // moved it meanwhile, so each pass rechecks the current state.
    for (;;) {
        if (state == kSlotFree) return StopResult::NotConnected;
        if (state == kSlotStopRequested) return StopResult::AlreadyRequested;
        // From 1 or 3 only: a worker that has just freed the slot is not given a stop
        // that nobody would ever answer.
        if (slot.state.compare_exchange_weak(state, kSlotStopRequested, std::memory_order_acq_rel)) break;
    }
    slot.ClearUser();
    slot.waker.Wake();
    return StopResult::Requested;
}

bool CCamSlotTable::FinishStop(int index, std::uint64_t generation) {
    if (!IsIndex(index)) return true;
    std::lock_guard lock(m_control);
    // A different generation means the slot was taken again after this stop, and that connect has
    // already joined the old thread.
    if (m_generations[static_cast<std::size_t>(index)] != generation) return true;
    CAMSLOT& slot = (*this)[index];
    if (slot.State() != kSlotFree) return false;
    JoinLocked(index);
    slot.SetName("");
    return true;
}

bool CCamSlotTable::Disconnect(int index, std::chrono::milliseconds wait) {
    std::uint64_t generation = 0;
    // A slot that is already free may still hold an ended thread and a name; FinishStop joins and
    // empties them without waiting.
    if (RequestStop(index, &generation) == StopResult::NotConnected) return FinishStop(index, generation);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // FinishStop is tried before the deadline is checked, so even a zero wait succeeds for a slot
    // that is already free.
    while (!FinishStop(index, generation)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void CCamSlotTable::RequestStopAll() {
    std::lock_guard lock(m_control);
    // Only slots with a started, unjoined thread are asked, so analog slots are not touched.
    for (int i = 0; i < kSlots; ++i)
        if (m_threads[static_cast<std::size_t>(i)].joinable()) RequestStopLocked(i);
}

std::vector<std::string> CCamSlotTable::StopAll(std::chrono::steady_clock::time_point deadline) {
    // The command threads are stopped first. Then every receive thread is woken at once, so they
    // all wind down together while the loop below waits for each in turn.
    m_commands.StopAll();
    RequestStopAll();
    std::vector<std::string> left;
    for (int i = 0; i < kSlots; ++i) {
        {
            std::lock_guard lock(m_control);
            // Slots without a thread are passed over; the lock is released before waiting, so
            // other control calls are not held up meanwhile.
            if (!m_threads[static_cast<std::size_t>(i)].joinable()) continue;
        }
        // The thread frees its slot as its very last act; the wait is outside the lock.
        while (!IsFree(i) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // One deadline serves all slots, so it bounds the total wait, not each slot's. A thread
        // left here stays joinable and keeps its slot's name.
        std::lock_guard lock(m_control);
        if (IsFree(i))
            JoinLocked(i);
        else
            left.push_back((*this)[i].Name());
    }
    return left;
}

bool CCamSlotTable::StartCameraControl(CameraRequest request) {
    return m_commands.Start([request = std::move(request)](SocketWaker& waker) { CameraControlThread(request, waker); });
}

bool CCamSlotTable::StartPresetControl(CameraRequest request) {
    const ThreadLog::Route* current = ThreadLog::Current();
    // The caller's log route is copied into the closure (an empty route when the caller has none)
    // and is set on the command thread for the whole command.
    return m_commands.Start([request = std::move(request), route = current ? *current : ThreadLog::Route{}](SocketWaker& waker) {
        const ThreadLog::Scope routed(route);
        PresetControlThread(request, waker);
    });
}

int CCamSlotTable::StreamThreads() const {
    std::lock_guard lock(m_control);
    int n = 0;
    // Threads that have ended but are not yet joined are counted too.
    for (const std::thread& t : m_threads) n += t.joinable() ? 1 : 0;
    return n;
}
