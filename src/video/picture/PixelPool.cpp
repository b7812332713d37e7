/*
 * Keeps freed pixel buffers in one process-wide pool so that Acquire can hand back a buffer of the
 * same pixel count instead of allocating a new one. A buffer goes from Acquire into a Buffer, and
 * Release::operator() sends pooled buffers on to Give. Take and Give share the idle deque and its
 * byte total under one mutex; the oldest entry sits at the front, so trimming drops it first.
 */
#include "video/picture/PixelPool.h"

#include <deque>
#include <iterator>
#include <mutex>

namespace PixelPool {
namespace {

struct Idle {
    std::size_t count;
    std::uint32_t* pixels;
};

class Pool {
public:
    // Only an exact pixel-count match is reused, and nullptr tells Acquire to allocate.
    // std::next(it).base() is the forward iterator to the element it points at.
    std::uint32_t* Take(std::size_t count) {
        std::lock_guard lock(m_mutex);
        // The most recently returned buffer of the size first: its pages are the warmest.
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
            if (it->count != count) continue;
            std::uint32_t* pixels = it->pixels;
            m_bytes -= Bytes(count);
            m_idle.erase(std::next(it).base());
            return pixels;
        }
        return nullptr;
    }

    void Give(std::uint32_t* pixels, std::size_t count) noexcept {
        // Before each Give the pool is within both caps and this call adds at most one entry, so
        // at most the kMaxIdle old entries plus the new one can be dropped.
        std::uint32_t* dropped[kMaxIdle + 1];
        std::size_t drops = 0;
        {
            std::lock_guard lock(m_mutex);
            try {
                m_idle.push_back({count, pixels});
                m_bytes += Bytes(count);
            } catch (...) {
                dropped[drops++] = pixels;
            }
            // A single buffer larger than kMaxIdleBytes evicts every entry, itself last, which
            // leaves the pool empty.
            while (m_idle.size() > kMaxIdle || m_bytes > kMaxIdleBytes) {
                m_bytes -= Bytes(m_idle.front().count);
                dropped[drops++] = m_idle.front().pixels;
                m_idle.pop_front();
            }
        }
        // Freed outside the lock: giving pages back may take a while.
        for (std::size_t i = 0; i < drops; ++i) delete[] dropped[i];
    }

    std::size_t Size() {
        std::lock_guard lock(m_mutex);
        return m_idle.size();
    }

    void Clear() {
        std::deque<Idle> idle;
        {
            std::lock_guard lock(m_mutex);
            idle.swap(m_idle);
            m_bytes = 0;
        }
        for (const Idle& i : idle) delete[] i.pixels;
    }

private:
    static std::size_t Bytes(std::size_t count) { return count * sizeof(std::uint32_t); }

    std::mutex m_mutex;
    std::deque<Idle> m_idle;  // oldest first
    std::size_t m_bytes = 0;
};

// Never destroyed: pictures held by global screens are released after static
// destruction has begun.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void Release::operator()(std::uint32_t* pixels) const noexcept {
    if (!pixels) return;
    if (m_count == 0)
        delete[] pixels;
    else
        ThePool().Give(pixels, m_count);
}

Buffer Acquire(std::size_t count) {
    // A zero count becomes one, so the Release carries a nonzero count and the buffer returns to
    // the pool rather than being deleted.
    if (count == 0) count = 1;
    if (std::uint32_t* pixels = ThePool().Take(count)) return Buffer(pixels, Release(count));
    return Buffer(new std::uint32_t[count], Release(count));
}

std::size_t IdleCount() { return ThePool().Size(); }

void Trim() { ThePool().Clear(); }

}  // namespace PixelPool
