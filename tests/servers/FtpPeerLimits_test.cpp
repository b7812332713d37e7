// The per-address limits of the FTP server on time points of the test's own: connections
// without a login held to their number for each address, and an address refused after
// so many failed logins within a minute until a minute passes without one.

#include "servers/FtpPeerLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using Admission = FtpPeerLimits::Admission;

namespace {

const Clock::SteadyPoint t0{std::chrono::hours(1)};

}  // namespace

TEST(FtpPeerLimits, ConnectionsWithoutALoginAreHeldToTheLimitOfTheirAddress) {
    FtpPeerLimits limits(5, 10);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::Admitted) << i;
    EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
    EXPECT_EQ(limits.Admit("127.0.0.2", t0 + 1h), Admission::TooManyNotLoggedIn);  // time frees none
    EXPECT_EQ(limits.Admit("127.0.0.1", t0), Admission::Admitted);                  // another address
    limits.Release("127.0.0.2");  // one logged in or went
    EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::Admitted);
    EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
    // A release of an address that holds nothing takes nothing from another.
    limits.Release("10.0.0.1");
    EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
    for (int i = 0; i < 5; ++i) limits.Release("127.0.0.2");
    limits.Release("127.0.0.2");  // one too many counts nothing below zero
    for (int i = 0; i < 5; ++i) EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::Admitted) << i;
    EXPECT_EQ(limits.Admit("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
}

TEST(FtpPeerLimits, TenFailuresWithinAMinuteRefuseTheAddressUntilAMinuteWithoutOne) {
    struct Case {
        const char* what;
        std::vector<std::chrono::milliseconds> failures;  // after t0, from 127.0.0.2
        std::chrono::milliseconds askedAt;                 // after t0
        Admission expected;
    };
    std::vector<std::chrono::milliseconds> tenInTenSeconds;
    for (int i = 0; i < 10; ++i) tenInTenSeconds.push_back(std::chrono::seconds(i));
    std::vector<std::chrono::milliseconds> nine(tenInTenSeconds.begin(), tenInTenSeconds.end() - 1);
    // The tenth a whole minute after the first: never ten within one minute.
    std::vector<std::chrono::milliseconds> spread = nine;
    spread.push_back(60s);
    std::vector<std::chrono::milliseconds> justWithin = nine;
    justWithin.push_back(59999ms);
    // A failure during the refusal (from a connection made before it) prolongs it.
    std::vector<std::chrono::milliseconds> goesOn = tenInTenSeconds;
    goesOn.push_back(50s);
    const Case cases[] = {
        {"ten", tenInTenSeconds, 9s, Admission::TooManyFailures},
        {"nine", nine, 9s, Admission::Admitted},
        {"spread over more than a minute", spread, 60s, Admission::Admitted},
        {"ten just within a minute", justWithin, 60s, Admission::TooManyFailures},
        {"a minute less 1 ms after the last", tenInTenSeconds, 68999ms, Admission::TooManyFailures},
        {"a minute after the last", tenInTenSeconds, 69s, Admission::Admitted},
        {"a failure meanwhile", goesOn, 69s, Admission::TooManyFailures},
        {"a minute after that", goesOn, 110s, Admission::Admitted},
    };
    for (const Case& c : cases) {
        FtpPeerLimits limits(5, 10);
        for (auto at : c.failures) {
            limits.LoginFailed("127.0.0.2", t0 + at);
            limits.LoginFailed("127.0.0.1", t0 + at - 1ms);  // another address, as many
        }
        EXPECT_EQ(limits.Admit("127.0.0.2", t0 + c.askedAt), c.expected) << c.what;
        EXPECT_EQ(limits.Admit("127.0.0.3", t0 + c.askedAt), Admission::Admitted) << c.what;
    }
    // Once the refusal is over the next failure starts a count of its own.
    FtpPeerLimits limits(5, 10);
    for (auto at : tenInTenSeconds) limits.LoginFailed("127.0.0.2", t0 + at);
    limits.LoginFailed("127.0.0.2", t0 + 70s);
    EXPECT_EQ(limits.Admit("127.0.0.2", t0 + 70s), Admission::Admitted);
    // A refused address is refused whatever it holds; its admitted connections count on.
    FtpPeerLimits held(1, 10);
    EXPECT_EQ(held.Admit("127.0.0.2", t0), Admission::Admitted);
    for (auto at : tenInTenSeconds) held.LoginFailed("127.0.0.2", t0 + at);
    EXPECT_EQ(held.Admit("127.0.0.2", t0 + 10s), Admission::TooManyFailures);
    EXPECT_EQ(held.Admit("127.0.0.2", t0 + 70s), Admission::TooManyNotLoggedIn);
    held.Release("127.0.0.2");
    EXPECT_EQ(held.Admit("127.0.0.2", t0 + 70s), Admission::Admitted);
}
