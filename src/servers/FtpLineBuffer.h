#pragma once
// Splits the text a client sends on its control connection into command lines. A line
// ends at CR LF; a lone LF does not end it; empty lines are dropped. A NUL byte ends
// the text of its line (what follows it up to the CR LF is dropped). Text without CR LF
// waits for the next block; a line that grows beyond the limit is refused.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class FtpLineBuffer {
public:
    explicit FtpLineBuffer(std::size_t maxLine) : m_maxLine(maxLine) {}

    // Appends a received block and moves the lines it completes to out. False when a
    // line is longer than the limit (the buffer is then of no further use).
    bool Append(std::string_view block, std::vector<std::string>& out);
    // Bytes of the line not yet ended.
    std::size_t Waiting() const { return m_text.size(); }

private:
    std::size_t m_maxLine;
    std::string m_text;
};
