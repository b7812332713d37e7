// Every line that a network camera can make the station write, each kind driven a
// thousand times: its stream (pictures that do not decode, oversized parts, endless
// headers, refused statuses, dropped and refused connections), the preset commands its
// receive thread sends, and what the status poll finds. Each kind is folded: at most
// two lines (the first and a count), each naming the camera.

#include "station/Poling.h"

#include "app/ThreadLog.h"
#include "app/UserNotices.h"
#include "cameras/NetworkCamera.h"
#include "support/CameraStores.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/SinkTestSupport.h"
#include "video/StreamTestSupport.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"
#include "video/network/CameraStreamSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace std::chrono_literals;

namespace {

constexpr int kTimes = 1000;

// The camera's own sink, counting what reaches it.
class CountedSink : public CameraStreamSink {
public:
    explicit CountedSink(std::shared_ptr<StreamCounts> counts) : m_counts(std::move(counts)) {}
    void OnConnectFailed(CAMSLOT& slot) override {
        ++m_counts->connectFailed;
        CameraStreamSink::OnConnectFailed(slot);
    }
    void OnConnected(CAMSLOT& slot) override {
        ++m_counts->connected;
        CameraStreamSink::OnConnected(slot);
    }
    void OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) override {
        CameraStreamSink::OnFrame(slot, jpeg, length);
        ++m_counts->frames;
    }
    void OnBlock(CAMSLOT& slot) override {
        CameraStreamSink::OnBlock(slot);
        ++m_counts->blocks;
    }

private:
    std::shared_ptr<StreamCounts> m_counts;
};

// The log lines written since the object was made, without their time prefix.
class NewLines {
public:
    NewLines() : m_start(ApplicationLogText().size()) {}
    std::vector<std::string> Get() const {
        std::vector<std::string> lines;
        std::istringstream in(ApplicationLogText().substr(m_start));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t sep = line.find(" : ");
            lines.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
        }
        return lines;
    }

private:
    std::size_t m_start;
};

struct CameraLogLines : ::testing::Test {
    EventRecorder events;

    void SetUp() override {
        UseSinkTestScreens();
        testenv::FreshCameraStores();
        g_CamSlot.Create();
        g_CamSlot->ResetAll();
        theCameraCtlBarCore.Create();
        thePoling.Create();
    }
    void TearDown() override {
        thePoling.Destroy();
        DefaultUserNotices().TakeCalls();
        DefaultUserNotices().TakeMessages();
        theCameraCtlBarCore.Destroy();
        g_CamSlot.Destroy();
        testenv::DropCameraStores();
    }

    enum class Until { Connections, Frames, Blocks };

    // A camera with this fake camera's arguments, connected until its sink has seen a
    // thousand connections, frames or received blocks.
    static std::string Stream(const std::vector<std::string>& args, Until until) {
        FakeCamera camera(args);
        auto counts = std::make_shared<StreamCounts>();
        SlotFill fill = CameraFill("cam1", camera.Port(), 0);
        fill.config.recordMode = 2;  // every picture is decoded for the comparison too
        fill.config.recordRate = 5;
        const int slot = g_CamSlot->StartNetwork(fill, std::make_unique<CountedSink>(counts), {2s, 1ms});
        EXPECT_GE(slot, 0);
        const auto seen = [&] {
            switch (until) {
                case Until::Frames: return counts->frames.load();
                case Until::Blocks: return counts->blocks.load();
                case Until::Connections: break;
            }
            return counts->connected + counts->connectFailed;
        };
        EXPECT_TRUE(testenv::WaitFor([&] { return seen() >= kTimes; }, 120s))
            << counts->frames << " frames, " << counts->blocks << " blocks, " << counts->connected << " connections, "
            << counts->connectFailed << " refused";
        EXPECT_TRUE(g_CamSlot->Disconnect(slot, 15s));
        return CHttp::NodeText({127, 0, 0, 1}, camera.Port());
    }

    // Preset moves as a camera's receive thread starts them, from a thread with the
    // camera's log route.
    static std::string Presets(const std::vector<std::string>& args) {
        FakeCamera camera(args);
        const std::string node = CHttp::NodeText({127, 0, 0, 1}, camera.Port());
        {
            const ThreadLog::Scope routed(ThreadLog::MakeRoute(node));
            for (int i = 0; i < kTimes; ++i) {
                EXPECT_TRUE(g_CamSlot->StartPresetControl({{127, 0, 0, 1}, camera.Port(), "", "", "Set?Func=PresetCnt&Kind=1"}));
            }
        }
        if (args[1] != "refuse") {
            EXPECT_TRUE(camera.WaitRequests(kTimes, 60s));
        }
        g_CamSlot->StopAll();  // joins them
        return node;
    }

    // A camera that answers every other poll.
    std::string Flapping() {
        CNCamera c;
        c.number = 1;
        c.name = "A";
        c.address = "127.0.0.1";
        c.port = 80;
        c.status = 0x10;
        CNetworkCamera file;
        file.SetData({c});
        theCameraCtlBarCore->OnInitDialog();
        thePoling->SetCtlBar(theCameraCtlBarCore.Get(), 0, 200);
        for (int i = 0; i < kTimes; ++i) thePoling->ApplyPollResult(1, "127.0.0.1", 80, i % 2 == 1);
        EXPECT_EQ(events.Kinds().size(), static_cast<std::size_t>(kTimes)) << "every change is still an event";
        return "[127.0.0.1] [camera=A]";
    }
};

}  // namespace

TEST_F(CameraLogLines, EveryKindOfLineACameraCausesIsFoldedAndNamesTheCamera) {
    struct Case {
        const char* name;
        std::function<std::string(CameraLogLines&)> drive;  // the camera's name in its lines
        std::vector<std::string> kinds;                      // text the lines of each kind hold
    };
    const Case cases[] = {
        {"pictures that do not decode",
         [](CameraLogLines&) { return Stream({"--behaviour", "undecodable", "--fps", "0"}, Until::Frames); },
         {"JpegLib: "}},
        {"broken parts between pictures",
         [](CameraLogLines&) { return Stream({"--behaviour", "garbage", "--fps", "0"}, Until::Frames); },
         {"JpegLib: "}},
        {"a Content-Length short of the pictures",
         [](CameraLogLines&) { return Stream({"--behaviour", "short-length", "--fps", "0"}, Until::Blocks); },
         {"CHttp: MotionJpeg part dropped"}},
        {"oversized parts",
         [](CameraLogLines&) { return Stream({"--behaviour", "oversize", "--part-size", "102401"}, Until::Connections); },
         {"CHttp: MotionJpeg data size error"}},
        {"endless header lines",
         [](CameraLogLines&) { return Stream({"--behaviour", "header-flood"}, Until::Connections); },
         {"CHttp: Header size error"}},
        {"a refused status",
         [](CameraLogLines&) { return Stream({"--behaviour", "error", "--status", "HTTP/1.0 401 Unauthorized"}, Until::Connections); },
         {"CHttp: HttpRecv HTTP ProcResult Code"}},
        {"a connection closed at once",
         [](CameraLogLines&) { return Stream({"--behaviour", "hang-up"}, Until::Connections); },
         {"CHttp: HttpRecv error"}},
        {"a refused connection",
         [](CameraLogLines&) { return Stream({"--behaviour", "refuse"}, Until::Connections); },
         {"CHttp: Connect Error (connect)"}},
        {"preset moves", [](CameraLogLines&) { return Presets({"--behaviour", "command"}); },
         {"CHttp: preset control execution"}},
        {"preset moves to a camera that is down", [](CameraLogLines&) { return Presets({"--behaviour", "refuse"}); },
         {"CHttp: preset control execution", "CHttp: Connect Error (connect)"}},
        {"a camera that answers every other poll", [](CameraLogLines& t) { return t.Flapping(); },
         {"NodePoling: Servicedown", "NodePoling: Serviceup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NewLines lines;
        const std::string camera = c.drive(*this);
        const std::vector<std::string> written = lines.Get();
        for (const std::string& kind : c.kinds) {
            int n = 0, unnamed = 0;
            std::string example;
            for (const std::string& line : written) {
                if (line.find(kind) == std::string::npos) continue;
                ++n;
                if (line.find(camera) != std::string::npos) continue;
                ++unnamed;
                example = line;
            }
            EXPECT_GE(n, 1) << kind;
            EXPECT_LE(n, 2) << kind;
            EXPECT_EQ(unnamed, 0) << example;
        }
        // Nothing else repeats either.
        EXPECT_LE(written.size(), 6u) << (written.empty() ? "" : written.back());
        g_CamSlot.Destroy();  // a fresh table for the next camera
        g_CamSlot.Create();
        events.Clear();
    }
}
