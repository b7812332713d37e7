/*
 * Carries one listing, file or upload over a connected data socket, driven by the session's poll
 * loop. SendListing, RetrieveFile and StoreFile set the work, and the work decides both what
 * PollEvents asks for and whether OnPollEvents runs SendStep or ReceiveStep. Sending goes in
 * kBlock pieces until the socket would block, and picks up at m_position on the next readiness. An
 * upload gathers in m_upload until the client closes, and is then checked and recorded. Every
 * outcome passes through End, which frees the file and the socket before it hands the reply to the
 * owner.
 */
#include "servers/FtpDataTransfer.h"

#include "cameras/CameraName.h"
#include "platform/StringFormat.h"
#include "servers/FTPControlSocket.h"
#include "servers/FtpConnection.h"
#include "servers/FtpSessionHost.h"
#include "servers/FtpUploadPicture.h"
#include "servers/FtpUploadRecorder.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kComplete = "226 Transfer complete";
constexpr const char* kAborted = "426 Connection closed; transfer aborted.";
constexpr const char* kNoAccess = "450 Can't access file.";
constexpr const char* kNotRecorded = "451 Upload could not be recorded.";
constexpr const char* kTooLarge = "552 Picture too large, nothing recorded.";
constexpr const char* kNotPicture = "550 Not a JPEG picture, nothing recorded.";
// Blocks taken per readiness, so that one fast upload does not starve the others.
constexpr int kBlocksPerEvent = 16;

}  // namespace

FtpDataTransfer::FtpDataTransfer(CFTPControlSocket& owner, const char* logName) : m_owner(owner), m_logName(logName) {}

FtpDataTransfer::~FtpDataTransfer() {
    // Covers a connection destroyed in the middle of a retrieve. End sets m_file to -1, so a file
    // is never closed twice.
    if (m_file >= 0) ::close(m_file);
}

void FtpDataTransfer::Log(const std::string& text) const {
    m_owner.Host().PeerLogFrom(std::string(m_logName) + ": " + text, IPv4Text(m_owner.Connection().Peer().address));
}

void FtpDataTransfer::SetConnected(Socket socket) {
    m_socket = std::move(socket);
    m_connected = true;
}

int FtpDataTransfer::PollFd() const { return m_connected ? m_socket.Fd() : -1; }

short FtpDataTransfer::PollEvents() const {
    switch (m_work) {
        case Work::Listing:
        case Work::Retrieve: return POLLOUT;
        case Work::Store: return POLLIN;
        case Work::None: break;
    }
    // Idle: only the client's close is of interest; data it sends early waits.
    return POLLRDHUP;
}

void FtpDataTransfer::OnPollEvents(short revents) {
    // During a transfer any event runs a step, whatever its bits are. A hang-up or an error then
    // shows in what the step's send or receive returns.
    if (!m_connected) return;
    switch (m_work) {
        case Work::Listing:
        case Work::Retrieve: SendStep(); return;
        case Work::Store: ReceiveStep(); return;
        case Work::None: break;
    }
    if (revents & (POLLRDHUP | POLLHUP | POLLERR)) {
        // A close outside a transfer: the connection goes without a reply.
        m_socket.Close();
        m_connected = false;
        m_owner.FinishTransfer({});
    }
}

// The order matters. The socket closes before FinishTransfer, so the reply follows the close.
// FinishTransfer comes last because the control connection may destroy this object there. The swap
// frees the upload's capacity, up to about 100 KB, rather than only emptying it.
void FtpDataTransfer::End(const std::string& reply) {
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
    m_socket.Close();
    m_connected = false;
    m_work = Work::None;
    m_text.clear();
    std::vector<std::uint8_t>().swap(m_upload);
    m_owner.FinishTransfer(reply);
}

void FtpDataTransfer::SendListing(std::string text) {
    m_text = std::move(text);
    m_position = 0;
    m_length = static_cast<long long>(m_text.size());
    m_work = Work::Listing;
    // The transfer starts at once rather than waiting for a poll. An empty listing finds the loop
    // already done and ends here with 226.
    SendStep();
}

void FtpDataTransfer::RetrieveFile(const std::string& fsPath) {
    // Without waiting: the file may have been replaced by a FIFO since it was checked.
    m_file = ::open(fsPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (m_file < 0 || ::fstat(m_file, &st) != 0 || !S_ISREG(st.st_mode)) {
        Log("FTP Down file open error");
        End(kAborted);
        return;
    }
    // The length is fixed by fstat on the opened descriptor. Bytes the file gains later are not
    // sent, and an empty file ends with 226 at once.
    m_length = static_cast<long long>(st.st_size);
    m_position = 0;
    m_work = Work::Retrieve;
    SendStep();
}

void FtpDataTransfer::SendStep() {
    char block[kBlock];
    while (m_position < m_length) {
        // Example: a 10000-byte file goes as 4096, 4096 and 1808 bytes, each as far as the socket
        // takes it.
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(kBlock, m_length - m_position));
        const char* data = block;
        std::size_t have = want;
        if (m_work == Work::Listing) {
            data = m_text.data() + m_position;
        } else {
            // pread at m_position keeps no file offset of its own. When the socket took only part
            // of a block, the rest is read again on the next pass.
            const ssize_t n = ::pread(m_file, block, want, static_cast<off_t>(m_position));
            if (n <= 0) {
                // The file shrank or cannot be read: what was promised cannot be sent.
                Log("FTP Down file read error");
                End(kAborted);
                return;
            }
            have = static_cast<std::size_t>(n);
        }
        const ssize_t sent = m_socket.SendNow(data, have);
        if (sent < 0) {
            if (m_socket.LastError() == EAGAIN || m_socket.LastError() == EWOULDBLOCK) return;
            Log(StrFormat("Server Socket failed to send = %d", m_socket.LastError()));
            End(kAborted);
            return;
        }
        m_position += sent;
        // Each block sent restarts the control connection's idle time, so a long transfer does not
        // time out there.
        m_owner.Connection().NoteActivity();
    }
    End(kComplete);
}

void FtpDataTransfer::StoreFile(const std::string& accountName) {
    if (m_owner.Host().GetUser(accountName, m_account) < 0) {
        End(kNoAccess);
        return;
    }
    if (m_account.homeDir.empty() && m_account.mirrorDir.empty()) {
        Log("File save homedirectory or mirrordirectory not found");
        End(kNoAccess);
        return;
    }
    if (!IsSafeCameraName(m_account.name)) {
        Log(StrFormat("account name %s cannot name a recording file", m_account.name.c_str()));
        End(kNoAccess);
        return;
    }
    // The upload's start time is the time Record gets. Nothing is read here; the first POLLIN
    // starts ReceiveStep.
    m_begun = Clock::Current().LocalNow();
    m_upload.clear();
    m_tooLarge = false;
    m_work = Work::Store;
}

void FtpDataTransfer::ReceiveStep() {
    std::uint8_t block[kBlock];
    // At most 16 reads of 4096 bytes (64 KiB) are made per readiness. Data left over makes poll
    // report POLLIN again.
    for (int i = 0; i < kBlocksPerEvent; ++i) {
        const ssize_t n = m_socket.RecvNow(block, sizeof block);
        if (n == 0) {
            FinishUpload();
            return;
        }
        if (n < 0) {
            if (m_socket.LastError() == EAGAIN || m_socket.LastError() == EWOULDBLOCK) return;
            End(kAborted);
            return;
        }
        m_owner.Connection().NoteActivity();
        const auto count = static_cast<std::size_t>(n);
        // The picture plus the 101 header bytes must stay below 102400. An upload of 102298 bytes
        // fits (101 + 102298 = 102399); one of 102299 reaches the limit. The check fires once, and
        // later blocks are thrown away.
        if (!m_tooLarge && kHeaderRoom + m_upload.size() + count >= kCapacity) {
            Log("Jpeg data size error");
            m_tooLarge = true;
            // When the subclass reads past the limit, the rest is received and dropped until the
            // client closes, and FinishUpload then replies 552. Otherwise 552 goes at once.
            if (!ReadsPastTheLimit()) {
                End(kTooLarge);
                return;
            }
        }
        if (!m_tooLarge) m_upload.insert(m_upload.end(), block, block + count);
        FtpUploadRecorder::MarkCameras(m_account.name);
    }
}

const char* FtpDataTransfer::CheckUpload(std::size_t& length) const {
    if (m_tooLarge) return kTooLarge;
    // Only the length this check returns is recorded. Zero means the bytes are no whole JPEG
    // picture.
    length = FtpUploadPicture::Length(m_upload.data(), m_upload.size());
    return length > 0 ? nullptr : kNotPicture;
}

void FtpDataTransfer::FinishUpload() {
    m_socket.Close();
    m_connected = false;
    std::size_t length = 0;
    const char* refusal = CheckUpload(length);
    if (!refusal) {
        if (FtpUploadRecorder::Record(m_account, m_begun, m_upload.data(), length, m_logName))
            FtpUploadRecorder::MarkCameras(m_account.name);
        else
            refusal = kNotRecorded;
    }
    End(refusal ? refusal : kComplete);
}
