// FTP upload benchmark: N clients on loopback, each its own camera account, each
// uploading one 640 x 480 JPEG (passive mode, a new data connection per picture) R times
// a second for T seconds to the station's FTP server, which records every picture into
// the account's hourly file. The server runs in a child process, so that its CPU time
// is its own: printed per upload and as a share of one core, with the time from the end
// of an upload (the client closes its data connection) to the "226" that the server
// sends once the frame is written (median, 95th percentile, maximum). At the end every
// file is read back and each of its frames compared with the picture sent.
//
//   kavorn_ftp_bench [--clients 16] [--rate 2] [--seconds 20] [--quality 75]

#include "app/LogFile.h"
#include "servers/FTPServer.h"
#include "servers/RawFtpClient.h"
#include "video/network/CamSlotTable.h"
#include "video/picture/JpegCodec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

struct Options {
    int clients = 16, rate = 2, seconds = 20, quality = 75;
};

std::string Account(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "cam%02d", i + 1);
    return name;
}

// A moving test pattern, as a camera would send it.
std::vector<std::uint8_t> Picture(int quality) {
    const int w = 640, h = 480;
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 200 + (x * y) % 55);
        }
    std::vector<std::uint8_t> jpeg;
    JpegCodec::Encode({bgr.data(), w * 3, w, h, JpegCodec::PixelFormat::Bgr24}, quality, jpeg);
    return jpeg;
}

// The server's side: runs until its command pipe closes, then writes its CPU seconds
// (user, system) for the time between its start and then.
[[noreturn]] void RunServer(const fs::path& root, int clients, int portPipe, int commandPipe) {
    theLog.Create(CLogFile::Kind::Application);
    CreateLogFolder();
    g_CamSlot.Create();
    theFtpServer.Create();
    FtpServerOptions options;
    options.address = {127, 0, 0, 1};
    options.port = 0;
    options.maxUsers = clients + 4;
    options.maxNotLoggedInPerAddress = clients;  // every client comes from loopback, all at once
    theFtpServer->SetOptions(options);
    std::vector<CUser> users;
    for (int i = 0; i < clients; ++i) {
        CUser u;
        u.name = Account(i);
        u.password = "pw";
        u.homeDir = (root / "rec" / u.name).string();
        fs::create_directories(u.homeDir);
        users.push_back(u);
    }
    theFtpServer->Users().SetData(users);
    if (!theFtpServer->Start()) std::_Exit(2);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::uint16_t port = theFtpServer->Port();
    [[maybe_unused]] ssize_t n = ::write(portPipe, &port, sizeof port);
    char c;
    while (::read(commandPipe, &c, 1) > 0) {
    }
    ::getrusage(RUSAGE_SELF, &after);
    theFtpServer->Stop();
    const auto seconds = [](const timeval& a, const timeval& b) {
        return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
    };
    const double cpu[2] = {seconds(before.ru_utime, after.ru_utime), seconds(before.ru_stime, after.ru_stime)};
    n = ::write(portPipe, cpu, sizeof cpu);
    std::_Exit(0);
}

struct Result {
    int uploads = 0, failures = 0;
    std::vector<double> latencyMs;
};

void Client(int index, std::uint16_t port, const Options& o, const std::vector<std::uint8_t>& jpeg, Result& result) {
    ftptest::RawFtpClient control(port);
    control.Reply();
    if (!control.LogIn(Account(index), "pw")) {
        ++result.failures;
        return;
    }
    const std::string picture(jpeg.begin(), jpeg.end());
    const auto period = std::chrono::microseconds(1000000 / o.rate);
    // The clients start spread over one period, as cameras would.
    auto next = Steady::now() + period * index / o.clients;
    const auto end = Steady::now() + std::chrono::seconds(o.seconds);
    while (next < end) {
        std::this_thread::sleep_until(next);
        next += period;
        const std::uint16_t dataPort = control.Pasv();
        const int data = dataPort ? ftptest::ConnectTo(dataPort) : -1;
        if (data < 0 || control.Command("STOR picture.jpg").rfind("150", 0) != 0) {
            ++result.failures;
            if (data >= 0) ::close(data);
            continue;
        }
        ftptest::SendAllAndClose(data, picture);
        const auto closed = Steady::now();
        if (control.Reply().rfind("226", 0) != 0) {
            ++result.failures;
            continue;
        }
        ++result.uploads;
        result.latencyMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - closed).count());
    }
    control.Command("QUIT");
}

// Frames of one recording (81-byte file header, 101-byte frame headers) equal to jpeg.
int CountFrames(const fs::path& file, const std::vector<std::uint8_t>& jpeg) {
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    const std::string picture(jpeg.begin(), jpeg.end());
    int frames = 0;
    std::size_t at = 81;
    while (at + picture.size() <= data.size() && data.compare(at, picture.size(), picture) == 0) {
        ++frames;
        at += picture.size() + 101;
    }
    return at - 101 == data.size() ? frames : -1;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--clients") o.clients = value;
        else if (key == "--rate") o.rate = value;
        else if (key == "--seconds") o.seconds = value;
        else if (key == "--quality") o.quality = value;
    }
    char pattern[] = "/tmp/kavorn-ftp-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    ::setenv("KAVORN_HOME", pattern, 1);
    ::setenv("XDG_CONFIG_HOME", pattern, 1);
    const std::vector<std::uint8_t> jpeg = Picture(o.quality);

    int fromServer[2], toServer[2];
    if (::pipe(fromServer) != 0 || ::pipe(toServer) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fromServer[0]);
        ::close(toServer[1]);
        RunServer(root, o.clients, fromServer[1], toServer[0]);
    }
    ::close(fromServer[1]);
    ::close(toServer[0]);
    std::uint16_t port = 0;
    if (::read(fromServer[0], &port, sizeof port) != sizeof port) return 1;

    std::vector<Result> results(static_cast<std::size_t>(o.clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < o.clients; ++i)
        threads.emplace_back(Client, i, port, std::cref(o), std::cref(jpeg), std::ref(results[static_cast<std::size_t>(i)]));
    for (std::thread& t : threads) t.join();
    ::close(toServer[1]);
    double cpu[2] = {};
    const bool cpuRead = ::read(fromServer[0], cpu, sizeof cpu) == sizeof cpu;
    int status = 0;
    ::waitpid(child, &status, 0);

    Result all;
    for (const Result& r : results) {
        all.uploads += r.uploads;
        all.failures += r.failures;
        all.latencyMs.insert(all.latencyMs.end(), r.latencyMs.begin(), r.latencyMs.end());
    }
    int recorded = 0;
    bool whole = true;
    for (int i = 0; i < o.clients; ++i)
        for (const auto& e : fs::directory_iterator(root / "rec" / Account(i))) {
            const int frames = CountFrames(e.path(), jpeg);
            whole = whole && frames >= 0;
            recorded += std::max(frames, 0);
        }
    const double cpuTotal = cpu[0] + cpu[1];
    std::printf("clients %d, %d uploads a second each, %d s, picture %zu bytes\n", o.clients, o.rate, o.seconds, jpeg.size());
    std::printf("uploads %d, failed %d, frames recorded %d%s\n", all.uploads, all.failures, recorded,
                whole ? "" : " (a file did not read back whole)");
    if (cpuRead && all.uploads > 0)
        std::printf("server cpu: %.3f s user + %.3f s system = %.3f ms per upload, %.1f %% of one core\n", cpu[0],
                    cpu[1], 1000.0 * cpuTotal / all.uploads, 100.0 * cpuTotal / o.seconds);
    std::printf("end of upload to frame written (226): median %.2f ms, 95%% %.2f ms, max %.2f ms\n",
                Percentile(all.latencyMs, 0.5), Percentile(all.latencyMs, 0.95), Percentile(all.latencyMs, 1.0));
    fs::remove_all(root);
    return all.failures == 0 && whole && recorded == all.uploads ? 0 : 1;
}
