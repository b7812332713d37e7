/*
 * Folds one text at a time: only the text written last is tracked, so alternating texts are each
 * written in full. Repeats within the window are counted; the first repeat after it is written
 * with a count that includes itself, and a new text flushes the old count first.
 */
#include "app/FoldedLogLine.h"

#include "app/LogFile.h"
#include "platform/StringFormat.h"

#include <utility>

namespace {

std::string Repeats(long long count, Clock::SteadyPoint::duration span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    return StrFormat(" (repeated %lld times in %lld s)", count, static_cast<long long>(seconds));
}

}  // namespace

FoldedLogLine::FoldedLogLine(Writer writer, std::chrono::seconds window)
    : m_writer(std::move(writer)), m_window(window) {
    if (!m_writer)
        m_writer = [](const std::string& line) {
            if (theLog.Exists()) theLog->Write(line);
        };
}

void FoldedLogLine::Write(const std::string& text) {
    const std::lock_guard lock(m_mutex);
    const Clock::SteadyPoint now = Clock::Current().SteadyNow();
    if (m_open && text == m_text && now - m_since < m_window) {
        ++m_repeats;
        return;
    }
    if (m_open && text == m_text) {
        // The minute is over: this occurrence is written, with the repeats before it.
        m_writer(m_repeats > 0 ? text + Repeats(m_repeats + 1, now - m_since) : text);
        m_since = now;
        m_repeats = 0;
        return;
    }
    FlushLocked();
    m_writer(text);
    m_text = text;
    m_since = now;
    m_repeats = 0;
    m_open = true;
}

void FoldedLogLine::Flush() {
    const std::lock_guard lock(m_mutex);
    FlushLocked();
}

void FoldedLogLine::FlushLocked() {
    if (m_open && m_repeats > 0) {
        // This count leaves out the first occurrence, which was already written.
        m_writer(m_text + Repeats(m_repeats, Clock::Current().SteadyNow() - m_since));
    }
    m_open = false;
    m_repeats = 0;
}
