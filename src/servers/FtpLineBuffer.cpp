/*
 * Appends each block to the text held over, moves every complete CR LF line out, and keeps the
 * unended tail for the next block.
 */
#include "servers/FtpLineBuffer.h"

bool FtpLineBuffer::Append(std::string_view block, std::vector<std::string>& out) {
    m_text.append(block);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = m_text.find("\r\n", start);
        if (end == std::string::npos) break;
        // With a limit of 512, a 513-byte line fails even after its CR LF has come.
        if (end - start > m_maxLine) return false;
        std::string line = m_text.substr(start, end - start);
        if (const std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        if (!line.empty()) out.push_back(std::move(line));
        start = end + 2;
    }
    m_text.erase(0, start);
    // A line at the limit may wait for its LF behind its CR.
    return m_text.size() <= m_maxLine || (m_text.size() == m_maxLine + 1 && m_text.back() == '\r');
}
