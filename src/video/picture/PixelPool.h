#pragma once
// Recycled pixel buffers for shown pictures. Every camera decodes a picture of the same
// size for its screen several times a second; handing the buffer of a picture that goes
// to the next one of that size spares the allocator the large blocks it would otherwise
// give back to the system and fetch again each time.
//
// Acquire and the release of a Buffer may happen on any threads. A Buffer made from a
// plain std::unique_ptr<std::uint32_t[]> is deleted as usual, never pooled. Contents of
// an acquired buffer are undefined.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace PixelPool {

// At most this many idle buffers, and this many bytes in them, are kept; beyond that
// the oldest idle buffer goes. Enough for the extra full-size bitmaps that cameras in
// motion mode hold while an event is written (about two each for 16 cameras), which
// would otherwise be given back after each event and fetched again, page by page, at
// the next.
constexpr std::size_t kMaxIdle = 128;
constexpr std::size_t kMaxIdleBytes = 64u << 20;

class Release {
public:
    Release() noexcept = default;
    explicit Release(std::size_t count) noexcept : m_count(count) {}
    Release(std::default_delete<std::uint32_t[]>) noexcept {}
    void operator()(std::uint32_t* pixels) const noexcept;

private:
    std::size_t m_count = 0;  // 0: not from the pool
};

using Buffer = std::unique_ptr<std::uint32_t[], Release>;

// A buffer of count pixels; throws std::bad_alloc when none can be had.
Buffer Acquire(std::size_t count);

// Idle buffers held now.
std::size_t IdleCount();

// Drops every idle buffer.
void Trim();

}  // namespace PixelPool
