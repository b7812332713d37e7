/*
 * Routes log lines per thread through a thread_local pointer to the Route held by the innermost
 * live Scope, falling back to the application log when there is none.
 */
#include "app/ThreadLog.h"

#include "app/LogFile.h"
#include "platform/Clock.h"

#include <utility>

namespace ThreadLog {

namespace {

// Points into the innermost Scope on this thread; Scopes have to end in the reverse order of their
// creation for each restore to be right.
thread_local const Route* t_route = nullptr;

void ApplicationLog(const std::string& text) {
    // Lines are dropped while no application log exists.
    if (theLog.Exists()) theLog->Write(text);
}

std::string Named(const std::string& text, const Route& route) {
    return route.peer.empty() ? text : text + " " + route.peer;
}

}  // namespace

Route MakeRoute(std::string peer) {
    // The deleter flushes the folded counts before deleting, whenever the last holder lets go.
    std::shared_ptr<FoldedLog> log(new FoldedLog(ApplicationLog), [](FoldedLog* folded) {
        folded->FlushAll();
        delete folded;
    });
    return {std::move(log), std::move(peer)};
}

Scope::Scope(Route route) : m_route(std::move(route)), m_previous(t_route) {
    // A route without a log installs nullptr, so lines go to the application log.
    t_route = m_route.log ? &m_route : nullptr;
}

Scope::~Scope() { t_route = m_previous; }

const Route* Current() { return t_route; }

void Write(const std::string& text) {
    if (const Route* route = t_route)
        route->log->Write(Named(text, *route), Clock::Current().SteadyNow());
    else
        ApplicationLog(text);
}

void WriteNamed(const std::string& text) {
    if (const Route* route = t_route)
        route->log->Write(text, Clock::Current().SteadyNow());
    else
        ApplicationLog(text);
}

void WriteKind(const std::string& kind, const std::string& text) {
    if (const Route* route = t_route)
        route->log->WriteKind(Named(kind, *route), Named(text, *route), Clock::Current().SteadyNow());
    else
        ApplicationLog(text);
}

}  // namespace ThreadLog
