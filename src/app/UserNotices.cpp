/*
 * Implements the default notice queue and the global switch between it and an installed
 * implementation. Each post and take on the queue holds its mutex.
 */
#include "app/UserNotices.h"

#include <atomic>

namespace {

template <class T>
void PushBounded(std::deque<T>& queue, T item) {
    // At kLimit the queue is full, so the 257th entry pushes out the oldest.
    if (queue.size() >= QueuedUserNotices::kLimit) queue.pop_front();
    queue.push_back(std::move(item));
}

template <class T>
std::vector<T> TakeAll(std::deque<T>& queue) {
    // Moves every entry out in posting order, then empties the queue.
    std::vector<T> out(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    return out;
}

std::atomic<IUserNotices*> g_installed{nullptr};

}  // namespace

void QueuedUserNotices::PostMessageBox(std::string text, NoticeIcon icon) {
    std::lock_guard lock(m_mutex);
    PushBounded(m_messages, MessageNotice{std::move(text), icon});
}

void QueuedUserNotices::PostCall(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    PushBounded(m_calls, std::move(call));
}

std::vector<MessageNotice> QueuedUserNotices::TakeMessages() {
    std::lock_guard lock(m_mutex);
    return TakeAll(m_messages);
}

std::vector<std::function<void()>> QueuedUserNotices::TakeCalls() {
    std::lock_guard lock(m_mutex);
    return TakeAll(m_calls);
}

QueuedUserNotices& DefaultUserNotices() {
    // Never destroyed: a worker may still post while the process ends.
    static auto* queue = new QueuedUserNotices;
    return *queue;
}

IUserNotices& UserNotices() {
    // The acquire pairs with the release in InstallUserNotices, so an object installed by another
    // thread is seen fully built.
    IUserNotices* n = g_installed.load(std::memory_order_acquire);
    return n ? *n : DefaultUserNotices();
}

// Only the pointer is stored, so the object has to outlive its installation.
void InstallUserNotices(IUserNotices* notices) { g_installed.store(notices, std::memory_order_release); }
