// The per-address limits of the FTP server on time points of the test's own: connections
// without a login held to their number for each address, the one that gives way to a
// newcomer when the server is full, and a user name refused from an address after so
// many failed logins within a minute until a minute passes without one, with the table
// of names held to its bounds.

#include "servers/FtpPeerLimits.h"

#include <gtest/gtest.h>

#include <optional>
#include <poll.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Admission = FtpPeerLimits::Admission;
using Waiting = std::shared_ptr<FtpPeerLimits::Waiting>;

namespace {

const Clock::SteadyPoint t0{std::chrono::hours(1)};
constexpr auto kTakeover = 2s;

bool EndSignalled(const FtpPeerLimits::Waiting& w) {
    pollfd p{w.EndFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

struct Limits {
    explicit Limits(int maxNotLoggedIn = 5, int maxFailures = 10) : limits(maxNotLoggedIn, maxFailures, kTakeover) {}
    // Admitted (or a test failure): its ticket.
    Waiting Admit(const std::string& address, Clock::SteadyPoint at) {
        Waiting w;
        EXPECT_EQ(limits.Admit(address, at, w), Admission::Admitted) << address;
        return w;
    }
    Admission Try(const std::string& address, Clock::SteadyPoint at) {
        Waiting w;
        const Admission a = limits.Admit(address, at, w);
        if (w) limits.Release(*w);
        return a;
    }
    FtpPeerLimits limits;
};

}  // namespace

TEST(FtpPeerLimits, ConnectionsWithoutALoginAreHeldToTheLimitOfTheirAddress) {
    Limits l;
    std::vector<Waiting> held;
    for (int i = 0; i < 5; ++i) held.push_back(l.Admit("127.0.0.2", t0));
    Waiting none;
    EXPECT_EQ(l.limits.Admit("127.0.0.2", t0, none), Admission::TooManyNotLoggedIn);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(l.Try("127.0.0.2", t0 + 1h), Admission::TooManyNotLoggedIn);  // time frees none
    EXPECT_EQ(l.Try("127.0.0.1", t0), Admission::Admitted);                  // another address
    EXPECT_TRUE(l.limits.Release(*held[0]));  // logged in or went
    EXPECT_FALSE(l.limits.Release(*held[0]));  // once only
    held[0] = l.Admit("127.0.0.2", t0);
    EXPECT_EQ(l.Try("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
    for (const Waiting& w : held) EXPECT_TRUE(l.limits.Release(*w));
    for (int i = 0; i < 5; ++i) held[static_cast<std::size_t>(i)] = l.Admit("127.0.0.2", t0);
    EXPECT_EQ(l.Try("127.0.0.2", t0), Admission::TooManyNotLoggedIn);
}

// Who gives way to a newcomer of a full server: the connection without a login that has
// waited longest, whatever its address, once it has waited the takeover time; never a
// younger one, never one that has logged in, never the newcomer, and none for a newcomer
// whose address holds one that has waited that long.
TEST(FtpPeerLimits, ANewcomerTakesThePlaceOfTheLongestWaitingOnceItHasWaitedTheTakeoverTime) {
    struct Held {
        const char* address;
        std::chrono::milliseconds waited;  // before the newcomer came
        bool loggedIn = false;
    };
    struct Case {
        const char* what;
        std::vector<Held> held;  // in the order they came
        const char* newcomer;
        int ended;               // index into held, -1 none
    };
    std::vector<Held> fourOfFive;
    for (const char* a : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 5; ++i) fourOfFive.push_back({a, 1s});
    for (std::size_t i = 0; i < fourOfFive.size(); ++i) fourOfFive[i].waited = std::chrono::seconds(40 - i);
    // Twenty addresses of one each, renewed before they are 2 s old.
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("127.0.1." + std::to_string(i));
    std::vector<Held> twentyYoung;
    for (int i = 0; i < 20; ++i) twentyYoung.push_back({names[static_cast<std::size_t>(i)].c_str(), 1999ms - i * 90ms});
    std::vector<Held> twentyOneOld = twentyYoung;
    twentyOneOld[3].waited = 2s;
    const Case cases[] = {
        {"four addresses of five, a newcomer of a fifth", fourOfFive, "127.0.0.6", 0},
        {"the same, the newcomer of one of the four: its address holds old ones", fourOfFive, "127.0.0.5", -1},
        {"twenty addresses, each renewed before the takeover time", twentyYoung, "127.0.0.6", -1},
        {"twenty addresses, one that has waited it", twentyOneOld, "127.0.0.6", 3},
        {"two of one address logging in at the same moment stay",
         {{"127.0.0.3", 300ms}, {"127.0.0.3", 300ms}, {"127.0.0.2", 1500ms}}, "127.0.0.4", -1},
        {"the longest waiting, not the address that holds most",
         {{"127.0.0.3", 3s}, {"127.0.0.3", 3s}, {"127.0.0.3", 3s}, {"127.0.0.2", 30s}, {"127.0.0.4", 20s}}, "127.0.0.6", 3},
        {"an address that holds an old one takes no place", {{"127.0.0.3", 30s}, {"127.0.0.2", 2s}}, "127.0.0.2", -1},
        {"an address that holds a young one does", {{"127.0.0.3", 30s}, {"127.0.0.2", 1999ms}}, "127.0.0.2", 0},
        {"logged-in connections never give way",
         {{"127.0.0.2", 50s, true}, {"127.0.0.2", 50s, true}, {"127.0.0.2", 50s, true}, {"127.0.0.3", 1s}},
         "127.0.0.4", -1},
        {"none without a login but the newcomer", {{"127.0.0.2", 50s, true}}, "127.0.0.2", -1},
    };
    const Clock::SteadyPoint now = t0 + 1min;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limits l(20);
        std::vector<Waiting> held;
        for (const Held& h : c.held) {
            held.push_back(l.Admit(h.address, now - h.waited));
            if (h.loggedIn) {
                EXPECT_TRUE(l.limits.Release(*held.back()));
            }
        }
        const Waiting newcomer = l.Admit(c.newcomer, now);
        const std::optional<std::string> ended = l.limits.EndOneFor(*newcomer, now);
        ASSERT_EQ(ended.has_value(), c.ended >= 0);
        for (std::size_t i = 0; i < held.size(); ++i) {
            const bool isEnded = static_cast<int>(i) == c.ended;
            EXPECT_EQ(EndSignalled(*held[i]), isEnded) << i;
            // An ended one's login comes too late; the others log in as usual.
            EXPECT_EQ(l.limits.Release(*held[i]), !isEnded && !c.held[i].loggedIn) << i;
        }
        if (ended) {
            EXPECT_EQ(*ended, c.held[static_cast<std::size_t>(c.ended)].address);
        }
        EXPECT_FALSE(EndSignalled(*newcomer));
        EXPECT_TRUE(l.limits.Release(*newcomer));
    }
    // The ended one's place is free at once for its address.
    Limits l(1);
    const Waiting old = l.Admit("127.0.0.2", t0);
    const Waiting newcomer = l.Admit("127.0.0.3", t0 + kTakeover);
    EXPECT_EQ(l.limits.EndOneFor(*newcomer, t0 + kTakeover), "127.0.0.2");
    EXPECT_EQ(l.Try("127.0.0.2", t0 + kTakeover), Admission::Admitted);
}

// A connection in the middle of its login while newcomers of ever new addresses come as
// fast as they can: the ones that have waited longer go first, then the newcomers are
// refused; it is never ended before it has waited the takeover time.
TEST(FtpPeerLimits, NewcomersThatComeFastNeverEndAConnectionBeforeItsTakeoverTime) {
    Limits l(5);
    std::vector<Waiting> old;
    for (int i = 0; i < 19; ++i) old.push_back(l.Admit("127.0.1." + std::to_string(i), t0));
    const Clock::SteadyPoint cameraCame = t0 + 30s;  // 200 newcomers come within its first second
    const Waiting camera = l.Admit("127.0.0.9", cameraCame);
    int ended = 0;
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        const Clock::SteadyPoint at = cameraCame + std::chrono::milliseconds(i * 5);  // 200 a second
        const Waiting newcomer = l.Admit("127.0.2." + std::to_string(i), at);
        if (l.limits.EndOneFor(*newcomer, at)) {
            ++ended;
        } else {
            ++refused;
            l.limits.Release(*newcomer);
        }
        EXPECT_FALSE(EndSignalled(*camera)) << i;
    }
    EXPECT_EQ(ended, 19);  // the older ones, one each
    EXPECT_EQ(refused, 200 - 19);
    for (const Waiting& w : old) EXPECT_TRUE(EndSignalled(*w));
    EXPECT_TRUE(l.limits.Release(*camera));  // it logs in
}

// Failures count per address and name: ten of one name within a minute refuse that
// name from that address until a minute passes without one.
TEST(FtpPeerLimits, TenFailuresOfANameRefuseItFromItsAddressUntilAMinuteWithoutOne) {
    struct Failure {
        std::chrono::milliseconds at;  // after t0
        const char* name = "cam3";
        const char* address = "127.0.0.2";
        bool camera = false;  // the camera login, naming the camera
    };
    struct Case {
        const char* what;
        std::vector<Failure> failures;
        std::chrono::milliseconds askedAt;  // after t0, for cam3 from 127.0.0.2
        bool refused;
    };
    std::vector<Failure> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({std::chrono::seconds(i)});
    std::vector<Failure> nine(ten.begin(), ten.end() - 1);
    std::vector<Failure> spread = nine;  // the tenth a whole minute after the first
    spread.push_back({60s});
    std::vector<Failure> justWithin = nine;
    justWithin.push_back({59999ms});
    std::vector<Failure> otherNames = nine;  // the tenth of another name, or from another address
    otherNames.push_back({9s, "cam4"});
    otherNames.push_back({9s, "cam3", "127.0.0.3"});
    std::vector<Failure> caseFolded = nine;
    caseFolded.push_back({9s, "CAM3"});
    // The camera login naming a camera cam3 is not the account cam3.
    std::vector<Failure> cameraLogins;
    for (int i = 0; i < 10; ++i) cameraLogins.push_back({std::chrono::seconds(i), "cam3", "127.0.0.2", true});
    // Names alike in their first 64 bytes are one name.
    const std::string longName = std::string(64, 'n');
    std::vector<Failure> longNames;
    const std::string longer[] = {longName + "a", longName + "b"};
    for (int i = 0; i < 10; ++i) longNames.push_back({std::chrono::seconds(i), longer[i % 2].c_str()});
    std::vector<Failure> goesOn = ten;  // one more during the refusal (a login already checked)
    goesOn.push_back({50s});
    const Case cases[] = {
        {"ten", ten, 9s, true},
        {"nine", nine, 9s, false},
        {"spread over more than a minute", spread, 60s, false},
        {"ten just within a minute", justWithin, 60s, true},
        {"a minute less 1 ms after the last", ten, 68999ms, true},
        {"a minute after the last", ten, 69s, false},
        {"the tenth of another name or address", otherNames, 10s, false},
        {"names compared without regard to case", caseFolded, 10s, true},
        {"camera logins of a camera of the name", cameraLogins, 10s, false},
        {"a failure meanwhile", goesOn, 109999ms, true},
        {"a minute after that", goesOn, 110s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limits l;
        for (const Failure& f : c.failures) l.limits.LoginFailed(f.address, {f.name, f.camera}, t0 + f.at);
        EXPECT_EQ(l.limits.NameRefused("127.0.0.2", {"cam3"}, t0 + c.askedAt), c.refused);
        EXPECT_EQ(l.limits.NameRefused("127.0.0.2", {"Cam3"}, t0 + c.askedAt), c.refused);
        // Other names of the address and other addresses log in, and connections come.
        EXPECT_FALSE(l.limits.NameRefused("127.0.0.2", {"cam4"}, t0 + c.askedAt));
        EXPECT_FALSE(l.limits.NameRefused("127.0.0.3", {"cam3"}, t0 + c.askedAt));
        EXPECT_EQ(l.Try("127.0.0.2", t0 + c.askedAt), Admission::Admitted);
    }
    Limits cameras;
    for (const Failure& f : cameraLogins) cameras.limits.LoginFailed(f.address, {f.name, true}, t0 + f.at);
    EXPECT_TRUE(cameras.limits.NameRefused("127.0.0.2", {"CAM3", true}, t0 + 10s));
    EXPECT_FALSE(cameras.limits.NameRefused("127.0.0.2", {"cam4", true}, t0 + 10s));
    Limits l;
    for (const Failure& f : longNames) l.limits.LoginFailed(f.address, {f.name}, t0 + f.at);
    EXPECT_TRUE(l.limits.NameRefused("127.0.0.2", {longName + "c"}, t0 + 10s));
    EXPECT_TRUE(l.limits.NameRefused("127.0.0.2", {longName}, t0 + 10s));
    EXPECT_FALSE(l.limits.NameRefused("127.0.0.2", {std::string(63, 'n')}, t0 + 10s));
    // Once the refusal is over, the next failure starts a count of its own.
    Limits again;
    for (const Failure& f : ten) again.limits.LoginFailed(f.address, {f.name}, t0 + f.at);
    again.limits.LoginFailed("127.0.0.2", {"cam3"}, t0 + 70s);
    EXPECT_FALSE(again.limits.NameRefused("127.0.0.2", {"cam3"}, t0 + 70s));
}

// The names kept are bounded, and a full table refuses nothing: a new name takes the
// place of the oldest kept, of its own address when that keeps as many as it may, else
// of the address that keeps the most. A device that makes up a name on every login
// leaves the names that fail now their counts and every other name of its address its
// logins; so does a table filled from many addresses for a name of yet another.
TEST(FtpPeerLimits, AFullTableForgetsItsOldestNameAndRefusesNothingElse) {
    const auto invented = [](int i) { return FtpLoginName{"invented" + std::to_string(i)}; };
    const auto fail = [](Limits& l, const char* address, const FtpLoginName& name, int times, Clock::SteadyPoint at) {
        for (int i = 0; i < times; ++i) l.limits.LoginFailed(address, name, at);
    };

    // One address: 500 names made up, one every 100 ms, and among them cam5, whose
    // password is wrong, every 50 names; cam3 had failed nine times before.
    Limits one;
    fail(one, "127.0.0.2", {"cam3"}, 9, t0);
    int cam5 = 0;
    for (int i = 0; i < 500; ++i) {
        const Clock::SteadyPoint at = t0 + 1s + i * 100ms;
        one.limits.LoginFailed("127.0.0.2", invented(i), at);
        if (i % 50 == 49) {
            one.limits.LoginFailed("127.0.0.2", {"cam5"}, at);
            ++cam5;
        }
        EXPECT_EQ(one.limits.NameRefused("127.0.0.2", {"cam5"}, at), cam5 == 10) << i;
        EXPECT_FALSE(one.limits.NameRefused("127.0.0.2", {"cam1"}, at)) << i;
    }
    const Clock::SteadyPoint end = t0 + 51s;
    EXPECT_EQ(one.Try("127.0.0.2", end), Admission::Admitted);
    EXPECT_FALSE(one.limits.NameRefused("127.0.0.2", invented(499), end));
    // cam3 was the oldest: forgotten, its next failure is its first.
    one.limits.LoginFailed("127.0.0.2", {"cam3"}, end);
    EXPECT_FALSE(one.limits.NameRefused("127.0.0.2", {"cam3"}, end));
    // The latest 64 names kept their counts: nine more refuse one of them.
    fail(one, "127.0.0.2", invented(499), 9, end);
    EXPECT_TRUE(one.limits.NameRefused("127.0.0.2", invented(499), end));

    // In all: 64 addresses of 64 names each, 10.0.0.1's the oldest (two of them failed
    // nine times). A wrong password from another address takes the place of the oldest
    // of them, and its name counts as any.
    Limits all;
    const std::size_t addresses = FtpPeerLimits::kMaxNames / FtpPeerLimits::kMaxNamesPerAddress;
    fail(all, "10.0.0.1", invented(0), 9, t0);
    fail(all, "10.0.0.1", invented(1), 9, t0 + 1ms);
    for (std::size_t i = 2; i < FtpPeerLimits::kMaxNamesPerAddress; ++i)
        all.limits.LoginFailed("10.0.0.1", invented(static_cast<int>(i)), t0 + 5ms);
    for (std::size_t a = 1; a < addresses; ++a)
        for (std::size_t i = 0; i < FtpPeerLimits::kMaxNamesPerAddress; ++i)
            all.limits.LoginFailed("10.0." + std::to_string(a) + ".1", invented(static_cast<int>(i)),
                                   t0 + 10ms + std::chrono::milliseconds(a));
    const Clock::SteadyPoint later = t0 + 1s;
    all.limits.LoginFailed("10.1.0.1", {"cam1"}, later);
    EXPECT_EQ(all.Try("10.1.0.1", later), Admission::Admitted);
    EXPECT_FALSE(all.limits.NameRefused("10.1.0.1", {"cam2"}, later));
    fail(all, "10.1.0.1", {"cam1"}, 9, later);
    EXPECT_TRUE(all.limits.NameRefused("10.1.0.1", {"cam1"}, later));
    // Only the oldest went: the next of them is still counted.
    all.limits.LoginFailed("10.0.0.1", invented(1), later);
    EXPECT_TRUE(all.limits.NameRefused("10.0.0.1", invented(1), later));
    all.limits.LoginFailed("10.0.0.1", invented(0), later);
    EXPECT_FALSE(all.limits.NameRefused("10.0.0.1", invented(0), later));  // forgotten: its first
}
