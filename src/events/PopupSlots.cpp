/*
 * Keeps five busy flags that any thread changes with atomic operations, so taking and freeing a
 * slot needs no lock.
 */
#include "events/PopupSlots.h"

#include "platform/TextCodec.h"

int CPopupSlots::Take() {
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        // The swap from 0 to 1 succeeds for only one thread per slot. A thread that loses the race
        // tries the next slot.
        if (m_busy[static_cast<std::size_t>(i)].compare_exchange_strong(free, 1, std::memory_order_acq_rel)) return i;
    }
    return -1;
}

void CPopupSlots::Release(int slot) {
    // A slot out of range is ignored, and that includes the -1 from a failed Take.
    if (slot >= 0 && slot < kSlots) m_busy[static_cast<std::size_t>(slot)].store(0, std::memory_order_release);
}

void CPopupSlots::Clear() {
    for (std::atomic<int>& b : m_busy) b.store(0, std::memory_order_release);
}

bool CPopupSlots::Busy(int slot) const {
    return slot >= 0 && slot < kSlots && m_busy[static_cast<std::size_t>(slot)].load(std::memory_order_acquire) != 0;
}

// The count is a snapshot and can change while it is being summed.
int CPopupSlots::BusyCount() const {
    int n = 0;
    for (int i = 0; i < kSlots; ++i) n += Busy(i) ? 1 : 0;
    return n;
}

std::string CPopupSlots::PopupText(std::string_view text) { return TextCodec::Truncate(text, kMaxText); }
