/*
 * Builds the fixed tables of live and playback screens and implements each screen's shared state.
 * Decoding threads hand pictures to Show or ShowSecond, which swap them in under the picture
 * mutex. Show also fires the coalesced repaint, which the painter clears with TakeRepaint before
 * it reads Picture and paints without a lock. Areas are packed into single atomics so that width
 * and height are always read as a pair. Reset returns a screen to its state at creation and needs
 * that no thread draws into it.
 */
#include "video/screens/ScreenState.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Builds the array straight from prvalues, which C++17 copy elision allows even though ScreenState
// can be neither copied nor moved. For index_sequence<0, 1, 2> it yields screens 0, 1 and 2 of the
// given kind.
template <std::size_t... I>
std::array<ScreenState, sizeof...(I)> MakeScreens(ScreenState::Kind kind, std::index_sequence<I...>) {
    return {{ScreenState(kind, static_cast<int>(I))...}};
}

// Saturates to the int range so the offsets added in ZoneTextRect cannot wrap: INT_MAX + 100 stays
// INT_MAX.
int Clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

std::array<ScreenState, kLiveScreenCount> g_ViewSlot = MakeScreens(ScreenState::Kind::Live, std::make_index_sequence<kLiveScreenCount>{});
std::array<ScreenState, kPlayScreenCount> g_PlayViewSlot =
    MakeScreens(ScreenState::Kind::Playback, std::make_index_sequence<kPlayScreenCount>{});

// A strip over the bottom 20 pixels, starting 6 pixels in; a 640 x 480 area gives {6, 460, 640,
// 480}.
ScreenRect FrameTextRect(int clientWidth, int clientHeight) { return {6, clientHeight - 20, clientWidth, clientHeight}; }

ScreenRect ZoneTextRect(const ScreenRect& zone, int clientWidth, int clientHeight, int imageWidth) {
    long long left = zone.left;
    long long top = zone.top;
    // Example: a zone at left 160, top 120 in a 640 x 480 area scales to 320, 240 and gives the
    // box {324, 244, 420, 260}. The long long values keep the products from overflowing.
    if (!(imageWidth == 320 && clientWidth == 320)) {
        left = left * clientWidth / 320;
        top = top * clientHeight / 240;
    }
    return {Clamp(left + 4), Clamp(top + 4), Clamp(left + 100), Clamp(top + 20)};
}

ScreenState::ScreenState(Kind kind, int index) : m_kind(kind), m_index(index) {}

// Width goes in the high 32 bits and height in the low 32 bits, each passed through uint32 so a
// negative value keeps its bit pattern; Unpack reverses this exactly.
std::uint64_t ScreenState::Pack(int width, int height) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32) | static_cast<std::uint32_t>(height);
}

ScreenSize ScreenState::Unpack(std::uint64_t packed) {
    return {static_cast<int>(static_cast<std::uint32_t>(packed >> 32)), static_cast<int>(static_cast<std::uint32_t>(packed))};
}

// Relaxed ordering is enough because one store carries both dimensions and nothing else is
// published with it.
void ScreenState::SetPictureArea(int width, int height) { m_area.store(Pack(width, height), std::memory_order_relaxed); }

ScreenSize ScreenState::PictureArea() const { return Unpack(m_area.load(std::memory_order_relaxed)); }

std::shared_ptr<const ScreenPicture> ScreenState::Picture() const {
    std::lock_guard lock(m_mutex);
    return m_picture;
}

ScreenSize ScreenState::ImageSize() const {
    std::lock_guard lock(m_mutex);
    return m_imageSize;
}

void ScreenState::SetImageSize(int width, int height) {
    std::lock_guard lock(m_mutex);
    m_imageSize = {width, height};
}

// The swap leaves the old picture in the parameter, so its last reference can be dropped after the
// mutex is released. Showing nullptr keeps the previous image size.
void ScreenState::Show(std::shared_ptr<const ScreenPicture> picture) {
    {
        std::lock_guard lock(m_mutex);
        if (picture) m_imageSize = {picture->imageWidth, picture->imageHeight};
        std::swap(m_picture, picture);
    }
    // The replaced picture is released here, outside the lock.
    picture.reset();
    // The repaint is requested after the lock is dropped, so the handler never runs while m_mutex
    // is held.
    RequestRepaint();
}

// The locals are declared before the lock_guard, so they are destroyed after it, and the pictures'
// last references drop outside the mutex.
void ScreenState::DropPictures() {
    std::shared_ptr<const ScreenPicture> old;
    std::shared_ptr<const ScreenPicture> oldSecond;
    std::lock_guard lock(m_mutex);  // released before the pictures
    old = std::move(m_picture);
    oldSecond = std::move(m_secondPicture);
    m_imageSize = {};
}

void ScreenState::Clear() {
    DropPictures();
    RequestRepaint();
}

// The area is stored before the open flag is released, so a thread that sees the target open
// through the acquire load also sees its area.
void ScreenState::OpenSecondTarget(int width, int height) {
    SetSecondArea(width, height);
    m_secondOpen.store(true, std::memory_order_release);
}

void ScreenState::SetSecondArea(int width, int height) { m_secondArea.store(Pack(width, height), std::memory_order_relaxed); }

// The flag is cleared first, so a ShowSecond that takes the lock after this store discards its
// picture. One that took the lock before has its picture removed here.
void ScreenState::CloseSecondTarget() {
    m_secondOpen.store(false, std::memory_order_release);
    std::shared_ptr<const ScreenPicture> old;
    std::lock_guard lock(m_mutex);  // released before the picture
    old = std::move(m_secondPicture);
}

ScreenSize ScreenState::SecondArea() const { return Unpack(m_secondArea.load(std::memory_order_relaxed)); }

std::shared_ptr<const ScreenPicture> ScreenState::SecondPicture() const {
    std::lock_guard lock(m_mutex);
    return m_secondPicture;
}

void ScreenState::ShowSecond(std::shared_ptr<const ScreenPicture> picture) {
    std::lock_guard lock(m_mutex);
    // Unlike Show, this requests no repaint.
    if (!SecondTargetOpen()) return;  // closed meanwhile: the picture goes with this call
    if (picture) m_imageSize = {picture->imageWidth, picture->imageHeight};
    std::swap(m_secondPicture, picture);
}

void ScreenState::SetRepaintHandler(RepaintHandler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_handler = std::move(handler);
    // Clearing the pending flag lets the new handler receive the next request, instead of that
    // request being swallowed by a repaint the old handler was told of.
    m_repaintPending.store(false, std::memory_order_release);
}

void ScreenState::RequestRepaint() {
    // Only the caller that turns the flag from false to true runs the handler. Later requests
    // return here until TakeRepaint clears the flag, so a burst of frames posts one repaint.
    if (m_repaintPending.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard lock(m_handlerMutex);
    if (m_handler) m_handler(*this);
}

// Returns the previous flag and clears it, which re-arms RequestRepaint.
bool ScreenState::TakeRepaint() { return m_repaintPending.exchange(false, std::memory_order_acq_rel); }

void ScreenState::SetFilePath(std::string path) {
    std::lock_guard lock(m_pathMutex);
    m_filePath = std::move(path);
}

std::string ScreenState::FilePath() const {
    std::lock_guard lock(m_pathMutex);
    return m_filePath;
}

// The repaint handler is kept, and no repaint is requested.
void ScreenState::Reset() {
    freeMark = kFree;
    slotIndex = 0;
    liveState = 0;
    playState = kPlayIdle;
    fileSize = 0;
    bytePosition = 0;
    seekPosition = 0;
    SetFilePath({});
    m_area = 0;
    m_secondArea = 0;
    m_secondOpen = false;
    DropPictures();
}
