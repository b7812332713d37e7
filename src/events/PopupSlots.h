#pragma once
// The slots of the popup messages: at most five popups are open at once; one more is
// dropped. A slot is taken by whoever shows a popup, on any thread, and freed when
// the operator closes its box.

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

class CPopupSlots {
public:
    static constexpr int kSlots = 5;
    static constexpr std::size_t kMaxText = 511;  // bytes of a popup's text

    // The first free slot, now busy; -1 when all five are busy (the popup is dropped).
    int Take();
    void Release(int slot);
    // Every slot free (start-up).
    void Clear();
    bool Busy(int slot) const;
    int BusyCount() const;

    // The text a popup shows: cut to 511 bytes on a character boundary.
    static std::string PopupText(std::string_view cp932);

private:
    std::array<std::atomic<int>, kSlots> m_busy{};
};
