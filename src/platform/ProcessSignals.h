#pragma once
// Process-wide signal set-up: SIGPIPE ignored (sockets also send with MSG_NOSIGNAL),
// SIGTERM and SIGINT turned into a byte on a pipe that the event loop watches; they
// also begin the stop's deadline (StopDeadline).

namespace ProcessSignals {

void IgnoreSigpipe();

// Installs the termination handler once; returns the read end of its pipe, or -1.
int TerminationPipe();

// True once a termination signal has arrived.
bool TerminationRequested();

}  // namespace ProcessSignals
