#pragma once
// The client for the web servers of network cameras: a minimal HTTP/1.0 over a
// blocking TCP socket. Every user makes its own object for one operation; objects
// share nothing. Its log lines go through the calling thread's log route
// (app/ThreadLog.h), which folds them where a thread has one.

#include "platform/Socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CAMSLOT;
class SocketWaker;
class StreamSink;

// Socket time-outs and the receive loop's pause after a failed attempt.
struct HttpTimeouts {
    std::chrono::milliseconds socket{10000};
    std::chrono::milliseconds retryPause{1000};
};

// One request to a camera, owned by whoever sends it.
struct CameraRequest {
    IPv4Address address{};
    std::uint16_t port = 0;
    std::string user;
    std::string password;
    std::string path;
};

class CHttp {
public:
    static constexpr std::size_t kRequestBuffer = 1024;
    static constexpr std::size_t kReplyBlock = 4095;     // command drain and status reply
    static constexpr std::size_t kReceiveBlock = 20479;  // stream and single picture
    static constexpr const char* kSnapshotPath = "SnapshotJPEG?Resolution=320x240&Quality=Motion";

    // A waker, when given, lets another thread end the operation's socket waits at once.
    explicit CHttp(HttpTimeouts timeouts = {}, SocketWaker* waker = nullptr);

    // The request text, or nullopt (with a line in the application log) when the path,
    // user or password holds CR, LF or NUL, or the text does not fit the request buffer.
    static std::optional<std::string> BuildRequest(const IPv4Address& address, std::uint16_t port,
                                                   const std::string& user, const std::string& password,
                                                   const std::string& path);

    // Connects and sends the request; the connected socket, or an invalid one.
    // *connected becomes 1 once the TCP connection stands.
    Socket OpenRequest(const IPv4Address& address, std::uint16_t port, const std::string& user,
                       const std::string& password, const std::string& path, int* connected = nullptr);
    static void CloseSocket(Socket& socket) { socket.Close(); }

    // 0 sent (reply read and dropped), 1 failed (message box posted).
    int SendCommand(const IPv4Address& address, std::uint16_t port, const std::string& user,
                    const std::string& password, const std::string& path);
    // 0 answered, 1 no answer after retries + 1 attempts. The time-out argument is
    // not used: every attempt has the socket time-outs.
    int SendCommandRetry(const IPv4Address& address, std::uint16_t port, int retries, int timeout,
                         const std::string& user, const std::string& password, const std::string& path);
    // The first JPEG picture of the single-picture reply; its length, or 0.
    int GetSnapshot(const IPv4Address& address, std::uint16_t port, const std::string& user,
                    const std::string& password, std::vector<std::uint8_t>& picture);

    // 1 when the current local hour lies in from..to (across midnight when from > to).
    static int IsHourInRange(int from, int to);
    // Standard Base64 with "=" padding and CR LF after every 300 characters.
    static std::string Base64Encode(const void* data, std::size_t length);

    // "[node=a.b.c.d:port]", which the client's lines end in.
    static std::string NodeText(const IPv4Address& address, std::uint16_t port);

    // The receive loop of a connected network camera: runs on the slot until a stop is
    // requested, handing frames to the sink; after a failed connection or a reply it
    // cannot read it pauses and connects again. Returns with the socket closed; the
    // caller frees the slot. Meanwhile the thread's log route (app/ThreadLog.h) is the
    // camera's: every line written on it, the sink's too, is folded and names the
    // camera's node.
    void ReceiveMotionJpeg(CAMSLOT& slot, StreamSink& sink);

private:
    bool Woken() const;
    void Pause() const;

    HttpTimeouts m_timeouts;
    SocketWaker* m_waker;
};
