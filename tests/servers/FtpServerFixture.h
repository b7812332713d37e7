#pragma once
// The FTP server test fixture: a server on a free loopback port with an account whose
// uploads go to a home tree and a mirror folder, a clock of the test's own, and the
// client steps that the server tests share.

#include "FtpTestSupport.h"
#include "RawFtpClient.h"

#include "app/Settings.h"
#include "platform/ProgramDir.h"
#include "servers/FTPServer.h"
#include "video/network/CamSlotTable.h"
#include "video/recording/RecordFile.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/ScreenState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ftptest {

using namespace std::chrono_literals;

class CountingView : public IFtpServerView {
public:
    void ServerChanged() override { ++changes; }
    std::atomic<int> changes{0};
};

// A picture of exactly size bytes (at least 14) in the marker structure of a JPEG: one
// scan of made-up data without FF bytes.
inline std::string Picture(std::size_t size, int seed = 1) {
    std::string p("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12);
    for (std::size_t i = 0; p.size() + 2 < size; ++i) p += static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 251);
    return p + "\xFF\xD9";
}

class FtpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_CamSlot.Exists()) g_CamSlot.Create();
        std::remove(ProgramDir::FsJoin("users.dat").c_str());
        g_Settings.EVFLAG = 1;
        g_Settings.FTPCAMUSER = "byfsyxj";
        g_Settings.VIEW = 4;
        PublishSettings();
        SaveErrorMarks::ClearAll();
        mirror = tree.root + "/mirror";
        std::filesystem::create_directory(mirror);
        options.address = {127, 0, 0, 1};
        options.port = 0;
        options.tick = 20ms;
        Account("cam1", "pw", tree.home, mirror);
    }
    void TearDown() override {
        server.reset();  // before the clock its sessions read
        m_clock.reset();
        for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
            (*g_CamSlot)[i].SetState(kSlotFree);
            (*g_CamSlot)[i].Fill(SlotFill{});
        }
        for (ScreenState& s : g_ViewSlot) s.liveState = 0;
    }

    void Account(const std::string& name, const std::string& password, const std::string& home, const std::string& mirrorDir) {
        CUser u;
        u.name = name;
        u.password = password;
        u.homeDir = home;
        u.mirrorDir = mirrorDir;
        u.deleteRight = 1;
        users.push_back(u);
    }
    CFTPServer& Server() {
        if (!server) {
            server = std::make_unique<CFTPServer>();
            server->SetOptions(options);
            server->Users().SetData(users);
            server->SetCtlBar(&view);
            EXPECT_EQ(server->Start(), 1);
        }
        return *server;
    }
    std::uint16_t Port() { return Server().Port(); }
    // A clock of the test's own that outlives the server's sessions.
    FakeClock& UseClock(const LocalTime& start) {
        m_clock = std::make_unique<FakeClock>(start);
        return *m_clock;
    }

    // One passive STOR of the bytes by c (connected from the address from); the final reply.
    std::string PassiveStore(RawFtpClient& c, const std::string& bytes, const char* name = "up.jpg",
                             const char* from = "127.0.0.1") {
        const std::uint16_t port = c.Pasv();
        const int data = ftptest::ConnectTo(port, from);
        EXPECT_EQ(c.Command(std::string("STOR ") + name).substr(0, 3), "150");
        ftptest::SendAllAndClose(data, bytes);
        return c.Reply();
    }
    std::string ActiveStore(RawFtpClient& c, const std::string& bytes) {
        ftptest::PortListener listener;
        EXPECT_EQ(c.Command(listener.PortCommand()), "200 Port command successful.");
        EXPECT_EQ(c.Command("STOR up.jpg").substr(0, 3), "150");
        ftptest::SendAllAndClose(listener.Accept(), bytes);
        return c.Reply();
    }
    std::string HomeFile(const std::string& dir) const { return dir + "/cam1_20260315_10.mjp"; }
    // A passive upload of c held up outside its sockets (by the home file's lock, as by
    // a disk that does not answer) until the returned thread is asked to stop; it lets go
    // by itself after 5 s, so that a build whose stop waits without end ends the test.
    std::jthread HoldUpAnUpload(RawFtpClient& c) {
        const std::shared_ptr<std::mutex> lock = RecordFile::LockFor(HomeFile(tree.home));
        auto held = std::make_shared<std::atomic<bool>>(false);
        std::jthread holder([lock, held](std::stop_token stop) {
            std::lock_guard guard(*lock);
            *held = true;
            for (int i = 0; i < 500 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(10ms);
        });
        EXPECT_TRUE(testenv::WaitFor([&] { return held->load(); }));
        const int data = ftptest::ConnectTo(c.Pasv());
        EXPECT_EQ(c.Command("STOR up.jpg").substr(0, 3), "150");
        ftptest::SendAllAndClose(data, Picture(3000));
        EXPECT_TRUE(testenv::WaitFor([&] { return std::filesystem::exists(HomeFile(tree.home)); }));  // the file opens first
        return holder;
    }
    // The ids of the process's threads.
    static std::set<std::string> Threads() {
        std::set<std::string> ids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(task.path().filename().string());
        return ids;
    }

    ftptest::HomeTree tree;
    std::string mirror;
    std::vector<CUser> users;
    FtpServerOptions options;
    CountingView view;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<CFTPServer> server;
};


}  // namespace ftptest
