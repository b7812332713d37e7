#pragma once
// The alive-datagram listener: one thread at a time, bound to the loopback address,
// counting the datagrams that are exactly the main program's 15 bytes "Notify -
// Kavorn" sent from 127.0.0.1. A thread that cannot listen ends and tells why once;
// the watchdog starts a new one at its next check.

#include "platform/SocketWaker.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class IAliveListener {
public:
    enum class Failure { None, Socket, Bind, Receive };

    virtual ~IAliveListener() = default;
    // Starts a listener thread unless one runs.
    virtual void Start() = 0;
    // A thread is bound and in its receive loop.
    virtual bool Listening() const = 0;
    virtual int Count() const = 0;
    virtual void ResetCount() = 0;
    // Why the last thread ended, once; None when nothing is to be told.
    virtual Failure TakeFailure() = 0;
    // Ends the thread and joins it.
    virtual void Stop() = 0;
    virtual std::uint16_t Port() const = 0;
};

class CUdp final : public IAliveListener {
public:
    static constexpr std::size_t kBuffer = 512;

    explicit CUdp(std::uint16_t port);
    ~CUdp() override;
    CUdp(const CUdp&) = delete;
    CUdp& operator=(const CUdp&) = delete;

    void Start() override;
    bool Listening() const override { return m_listening.load(); }
    int Count() const override { return m_count.load(); }
    void ResetCount() override { m_count = 0; }
    Failure TakeFailure() override { return m_failure.exchange(Failure::None); }
    void Stop() override;
    std::uint16_t Port() const override { return m_port; }
    // errno of the last failure.
    int LastError() const { return m_error.load(); }

private:
    void Listen();

    const std::uint16_t m_port;
    std::mutex m_mutex;  // starting and stopping
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_listening{false};
    std::atomic<int> m_count{0};
    std::atomic<Failure> m_failure{Failure::None};
    std::atomic<int> m_error{0};
    SocketWaker m_stop;
};
