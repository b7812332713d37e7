#pragma once
// Lines that a thread writes on behalf of one peer, such as a network camera whose
// frames its receive thread decodes. While a route is installed on a thread (Scope),
// the lines written with Write, WriteNamed and WriteKind go to the route's FoldedLog,
// named after the peer; without one they go to the application log as they are. So a
// library that knows nothing of the peer (the JPEG decoder) still logs folded, per
// peer, on the peer's threads, and its other users keep their plain lines.

#include "app/FoldedLog.h"

#include <memory>
#include <string>

namespace ThreadLog {

struct Route {
    std::shared_ptr<FoldedLog> log;  // none: no route
    std::string peer;                // appended after a blank to lines that do not name it ("[node=...]")
};

// A route with a log of its own, writing into the application log; whoever lets go of
// it last writes the counts it still holds.
Route MakeRoute(std::string peer);

// Installs the route on the calling thread for the scope's life; the one before comes
// back afterwards. A route without a log means none: lines go to the application log.
class Scope {
public:
    explicit Scope(Route route);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Route m_route;
    const Route* m_previous;
};

// The calling thread's route, or nullptr.
const Route* Current();

// A line that does not name its peer: folded by its text with the peer appended.
void Write(const std::string& text);
// A line that names its peer itself: folded as it is.
void WriteNamed(const std::string& text);
// A line of a kind whose texts differ from one to the next (a library's messages with
// their numbers): the first of the kind is written with the peer appended, the others
// are counted under "<kind> <peer>".
void WriteKind(const std::string& kind, const std::string& text);

}  // namespace ThreadLog
