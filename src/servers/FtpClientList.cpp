/*
 * Keeps the bar's client rows, one per user name ignoring case, each counting that name's
 * connections. Every method holds the mutex, and Rows returns a copy.
 */
#include "servers/FtpClientList.h"

#include "platform/TextCodec.h"

#include <algorithm>

void FtpClientList::Add(const std::string& user, const std::string& address, int port) {
    // An empty name never gets a row.
    if (user.empty()) return;
    std::lock_guard lock(m_mutex);
    for (FtpClientRow& row : m_rows) {
        if (TextCodec::EqualsNoCase(row.user, user)) {
            ++row.connections;
            return;
        }
    }
    m_rows.push_back({user, address, port, 1});
}

void FtpClientList::Remove(const std::string& user) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_rows.begin(), m_rows.end(),
                           [&](const FtpClientRow& row) { return TextCodec::EqualsNoCase(row.user, user); });
    // Two Adds of "cam" and one Remove leave a count of 1, and the row goes at 0. An unknown name
    // changes nothing.
    if (it != m_rows.end() && --it->connections <= 0) m_rows.erase(it);
}

void FtpClientList::Clear() {
    std::lock_guard lock(m_mutex);
    m_rows.clear();
}

std::vector<FtpClientRow> FtpClientList::Rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}
