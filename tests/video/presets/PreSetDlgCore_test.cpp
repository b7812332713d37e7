// The preset dialog's core against the fake camera: the first snapshot and the preview,
// the areas and the preset list, the commands byte for byte with the login they go
// with, the timed wait after storing a preset, closing on a silent camera, and the
// saved data files read back by the fixture script.

#include "video/presets/PreSetDlgCore.h"

#include "app/Settings.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/NetworkCamera.h"
#include "platform/Secret.h"
#include "platform/TextCodec.h"
#include "support/CameraStores.h"
#include "support/ChildProcess.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"
#include "video/network/CommandReply.h"
#include "video/presets/PreSetDlgView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using testenv::WaitFor;

namespace {

// Stands in for the dialog window by recording what the core shows and asks. Messages are kept as
// UTF-8, questions take queued answers, and the row selection is kept in step with inserted and
// removed rows the way a list control would.
class FakePreSetView : public IPreSetDlgView {
public:
    struct Box {
        std::string text;  // UTF-8
        NoticeIcon icon;
    };

    // Converted from CP932 so tests can compare the messages with UTF-8 literals.
    void ShowMessage(const std::string& text, NoticeIcon icon) override { boxes.push_back({TextCodec::Cp932ToUtf8(text), icon}); }
    bool AskOkCancel(const std::string& text) override { return Answer(text, okCancel); }
    bool AskYesNo(const std::string& text) override { return Answer(text, yesNo); }
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    // An insert at or above the selected row pushes the selection down one: with row 2 selected,
    // an insert at row 1 makes it 3.
    void RowInserted(int row) override {
        ++rows;
        if (selected >= row) ++selected;
    }
    // Removing the selected row leaves none selected, and removing a row above it moves it up one.
    void RowRemoved(int row) override {
        --rows;
        if (selected == row) selected = -1;
        else if (selected > row) --selected;
    }
    void RowChanged(int) override { ++rowChanges; }
    // Reads the core's rows, so core must be set before the core resets the list.
    void RowsReset() override { rows = static_cast<int>(core->Rows().size()); }
    void AreasChanged() override { ++areaRepaints; }
    void SetBusy(bool b) override { busy = b; }
    void ScheduleStep(int ms) override { scheduled = ms; }
    void EndDialog(bool saved) override { ended = saved; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Box& b : boxes) t.push_back(b.text);
        return t;
    }

    CPreSetDlgCore* core = nullptr;
    std::vector<Box> boxes;
    std::vector<std::string> questions;
    std::deque<bool> okCancel, yesNo;  // answers in turn; true once they run out
    int selected = -1;
    int rows = 0;
    int rowChanges = 0;
    int areaRepaints = 0;
    bool busy = false;
    int scheduled = -1;
    std::optional<bool> ended;

private:
    // Every question is recorded whatever its answer, and with nothing queued the answer is
    // yes/OK.
    bool Answer(const std::string& text, std::deque<bool>& answers) {
        questions.push_back(TextCodec::Cp932ToUtf8(text));
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Plain Base64 decoding: characters outside the alphabet, '=' included, are skipped. Each
// character adds six bits, and a byte is emitted whenever eight are buffered. For "TWE=", T and W
// give 1238 with 12 bits, emitting 1238>>4 = 77 ('M'). E gives 79236 with 10 bits, emitting
// (79236>>2)&0xFF = 97 ('a'). The result is "Ma".
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
        const std::size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        value = (value << 6) | static_cast<int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

struct Request {
    std::string line;   // the request line without CR LF
    std::string login;  // the decoded Authorization, empty without one
};

// The line runs to the first CR LF, or is the whole text without one. The header is only looked
// for after a CR LF, so never on the request line, and its value runs to the next CR LF or to the
// end.
Request Parse(const std::string& raw) {
    Request r;
    r.line = raw.substr(0, raw.find("\r\n"));
    const std::string key = "\r\nAuthorization: Basic ";
    if (const std::size_t at = raw.find(key); at != std::string::npos) {
        const std::size_t from = at + key.size();
        r.login = Base64Decode(raw.substr(from, raw.find("\r\n", from) - from));
    }
    return r;
}

// The camera's requests other than its snapshots.
std::vector<Request> Commands(const FakeCamera& camera) {
    std::vector<Request> out;
    for (const std::string& raw : camera.Requests()) {
        Request r = Parse(raw);
        // Snapshots are left out because the preview keeps asking for them while a test runs, so
        // counts and indexes cover only commands.
        if (!r.line.starts_with("GET /SnapshotJPEG")) out.push_back(r);
    }
    return out;
}

// True once any command's request line equals line exactly, HTTP version included.
bool SentLine(const FakeCamera& camera, const std::string& line) {
    const std::vector<Request> c = Commands(camera);
    return std::any_of(c.begin(), c.end(), [&](const Request& r) { return r.line == line; });
}

// One model with a path for each camera button. upPath can be replaced to test a path the dialog
// must not send. The zoom paths start with a slash and the others do not.
CCgi TestModel(const std::string& upPath = "ptz.cgi?move=up") {
    CCgi m;
    m.name = "test model";
    m.streamPath = "nphMotionJpeg";
    m.upPath = upPath;
    m.downPath = "ptz.cgi?move=down";
    m.leftPath = "ptz.cgi?move=left";
    m.rightPath = "ptz.cgi?move=right";
    m.upSmallPath = "ptz.cgi?rtilt=5";
    m.downSmallPath = "ptz.cgi?rtilt=-5";
    m.leftSmallPath = "ptz.cgi?rpan=-5";
    m.rightSmallPath = "ptz.cgi?rpan=5";
    m.homePath = "ptz.cgi?home";
    m.zoomInPath = "/ptz.cgi?zoom=tele";
    m.zoomOutPath = "/ptz.cgi?zoom=wide";
    return m;
}

// The lines the fixture script prints for a data file of the program folder.
std::vector<std::string> Dump(const std::string& store, const std::string& file) {
    // KAVORN_PYTHON names the interpreter when it is set and not empty; otherwise python3 is run
    // from the path.
    const char* python = std::getenv("KAVORN_PYTHON");
    ChildProcess script({python && *python ? python : "python3", testenv::SourceDir() + "/tools/fixtures/datafiles.py", "dump",
                         store, testenv::Home() + "/" + file});
    // A script that fails or runs over 30 seconds fails the test and prints its output, but its
    // lines are still returned.
    EXPECT_EQ(script.WaitExit(30s), std::optional<int>(0)) << script.Output();
    return script.Lines();
}

std::string Field(const std::vector<std::string>& dump, const std::string& name, int record = 0) {
    int at = -1;
    for (const std::string& line : dump) {
        if (line.starts_with("record ")) at = std::stoi(line.substr(7));
        else if (at == record && line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return "<none>";
}

int Records(const std::vector<std::string>& dump) {
    return static_cast<int>(std::count_if(dump.begin(), dump.end(), [](const std::string& l) { return l.starts_with("record "); }));
}

class PreSetDlgCoreTest : public ::testing::Test {
protected:
    // Each test starts from fresh camera stores, a new slot table and cleared settings. The
    // settings' login is what a preset store uses when the operator answers no to the
    // administrator question.
    void SetUp() override {
        testenv::FreshCameraStores();
        g_CamSlot.Create();
        g_Settings.Clear();
        g_Settings.MU = "orima-kesten";
        g_Settings.MP = "adminpw";
        PublishSettings();
    }

    void TearDown() override {
        m_core.reset();  // before the clock: the preview thread reads it
        m_clock.reset();
        theCameraCtlBarCore.Destroy();
        g_CamSlot.Destroy();
    }

    // The port is the fake camera's. Sensitivity 20 is what the tests later read back as the
    // initial field and in the saved camera record.
    CNCamera Camera(std::uint16_t port, const std::string& name = "Gate") const {
        CNCamera c;
        c.name = name;
        c.address = "127.0.0.1";
        c.number = 7;
        c.port = port;
        c.user = "op";
        c.password = "oppw";
        c.sensitivity = 20;
        c.model = 0;
        c.homeDir = testenv::Home();
        return c;
    }

    // The bar's lists as the stores give them at start-up, then the dialog for row 0.
    void Open(const CNCamera& camera, std::vector<CCgi> models = {TestModel()}, std::vector<CPreSet> presets = {},
              bool waitForSnapshot = true) {
        // Written through stores of their own; the bar loads them into fresh ones.
        theNetworkCamera->SetData({camera});
        // Created after SetData so the store loads what was written. Presets are written only when
        // a test gives some.
        theNetworkCamera.Create();
        theCgiList->SetData(models);
        theCgiList.Create();
        if (!presets.empty()) {
            theCameraPreSet->SetData(presets);
            theCameraPreSet.Create();
        }
        theCameraCtlBarCore.Create();
        // The bar loads the camera, model and preset lists here, and the dialog core is built on
        // the bar.
        theCameraCtlBarCore->OnInitDialog();
        CPreSetDlgCore::Options options;
        options.timeouts = {5s, 20ms};
        options.storeWait = m_storeWait;
        options.previewInterval = m_previewInterval;
        m_core = std::make_unique<CPreSetDlgCore>(m_view, *theCameraCtlBarCore, options);
        // Set before OnInitDialog so that RowsReset, which reads the core's rows, has a core to
        // read.
        m_view.core = m_core.get();
        ASSERT_TRUE(m_core->OnInitDialog(0));
        if (waitForSnapshot) {
            // The first snapshot is fetched in steps, and the dialog is ready once it stops being
            // busy; no message may have been shown on the way.
            ASSERT_TRUE(RunSteps([this] { return !m_core->Busy(); })) << "no first snapshot";
            ASSERT_TRUE(m_view.boxes.empty()) << m_view.Texts()[0];
        }
    }

    // Runs the scheduled steps, sleeping for each as the window's timer would.
    bool RunSteps(const std::function<bool()>& until, std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!until()) {
            // With nothing scheduled no timer would fire, so the loop stops and reports the
            // condition as it stands; the timeout does the same.
            if (std::chrono::steady_clock::now() > end || m_view.scheduled < 0) return until();
            const int ms = m_view.scheduled;
            // Cleared before the step so that a step which schedules nothing ends the run. For
            // example, a scheduled 1000 ms store wait sleeps one second and then steps once.
            m_view.scheduled = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_core->Step();
        }
        return true;
    }

    // The move and the release share the end point, so the picker sees a drag straight to it.
    void DrawArea(int x1, int y1, int x2, int y2) {
        m_core->OnAreaPress(x1, y1);
        m_core->OnAreaMove(x2, y2);
        m_core->OnAreaRelease(x2, y2);
    }

    // Stores the preset of the selected row and waits for the end of the timed step.
    void StorePreset(bool administrator) {
        // Answers the administrator question, while the confirmation before it takes the default
        // yes. True keeps the camera's own login and false uses the settings' one.
        m_view.yesNo = {administrator};
        m_core->OnSetPreset();
        // Busy must begin at once, before any step has run.
        ASSERT_TRUE(m_view.busy);
        ASSERT_TRUE(RunSteps([this] { return !m_core->Busy(); }));
        EXPECT_FALSE(m_view.busy);
    }

    std::vector<std::string> RowTexts() const {
        std::vector<std::string> t;
        // For example, "2+" is the row of area 2 whose preset the camera has stored, and "2-" is
        // one not yet stored.
        for (const CPreSetDlgCore::Row& r : m_core->Rows()) t.push_back(std::to_string(r.number) + (r.stored ? "+" : "-"));
        return t;
    }

    FakePreSetView m_view;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<CPreSetDlgCore> m_core;
    // Tests change these before calling Open, which passes them to the core.
    std::chrono::milliseconds m_storeWait{1000};
    std::chrono::milliseconds m_previewInterval{100};
};

}  // namespace

TEST(CommandReply, TheStatusLineTellsWhetherTheCameraDidIt) {
    struct Case {
        const char* reply;
        CommandReply outcome;
    };
    // Only a three-digit 2xx status counts as done, with or without the line end. 2000 and a
    // cut-off 20 are refused, as is a reply without an HTTP status line. An empty reply is no
    // answer.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n", CommandReply::Done},
        {"HTTP/1.1 204 No Content\r\n", CommandReply::Done},
        {"HTTP/1.0 200", CommandReply::Done},
        {"HTTP/1.0 401 Unauthorized\r\n", CommandReply::Refused},
        {"HTTP/1.0 500 Internal Server Error\r\n", CommandReply::Refused},
        {"HTTP/1.0 2000 OK\r\n", CommandReply::Refused},
        {"HTTP/1.0 20", CommandReply::Refused},
        {"OK\r\n", CommandReply::Refused},
        {"", CommandReply::NoAnswer},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyOfStatusLine(c.reply), c.outcome) << c.reply;
}

TEST(CommandReply, TheStatusLineIsShownAsPrintableTextOfBoundedLength) {
    // The shown text stops at the first line end, CR LF or a bare LF, and turns each byte outside
    // printable ASCII into '?'. It keeps at most kStatusLineShown characters, and 13 is the length
    // of "HTTP/1.0 418 ". The explicit length 32 keeps the bytes after the embedded NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.0 403 Forbidden\r\nServer: cam\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"HTTP/1.0 500 Oops\n", "HTTP/1.0 500 Oops"},
        {std::string("HTTP/1.0 401 \x1b[2J<b>x</b>\x82\xA0\0z\r\n", 32), "HTTP/1.0 401 ?[2J<b>x</b>???z"},
        {"HTTP/1.0 418 " + std::string(200, 'T'), "HTTP/1.0 418 " + std::string(kStatusLineShown - 13, 'T')},
        {"", ""},
    };
    for (const auto& [reply, shown] : cases) EXPECT_EQ(StatusLineText(reply), shown) << reply;
    // DEL and NUL are replaced as well, one '?' per byte: six bytes in, six characters out.
    EXPECT_EQ(StatusLineText(std::string("A\x82\xA0\x7f\0B", 6)), "A????B");
}

TEST_F(PreSetDlgCoreTest, ASnapshotAsABareBodyOrAsAMultipartPartShowsInBothPictures) {
    for (const char* form : {"bare", "multipart"}) {
        SCOPED_TRACE(form);
        FakeCamera camera({"--snapshot-form", form});
        Open(Camera(camera.Port()));
        // The area picture is the first snapshot at its full 320 by 240, and the preview fills in
        // later on its own thread.
        ASSERT_NE(m_core->AreaSnapshot(), nullptr);
        EXPECT_EQ(m_core->AreaSnapshot()->width, 320);
        EXPECT_EQ(m_core->AreaSnapshot()->height, 240);
        EXPECT_TRUE(WaitFor([this] { return m_core->Preview() != nullptr; }, 5s));
        EXPECT_EQ(m_view.selected, -1);  // no row yet: none selected
        const std::vector<std::string> requests = camera.Requests();
        ASSERT_FALSE(requests.empty());
        const Request first = Parse(requests[0]);
        // The first request is that snapshot, sent with the camera's own login.
        EXPECT_EQ(first.line, "GET /SnapshotJPEG?Resolution=320x240&Quality=Motion HTTP/1.0");
        EXPECT_EQ(first.login, "op:oppw");
        // Dropped at the end of each pass so that the next Open creates the core and the bar
        // afresh.
        m_core.reset();
        theCameraCtlBarCore.Destroy();
    }
}

// A camera whose snapshots do not decode: the preview asks again and again, and its
// decoder lines are folded, naming the camera, not two lines a snapshot.
TEST_F(PreSetDlgCoreTest, APreviewOfSnapshotsThatDoNotDecodeLogsFoldedLinesNamingTheCamera) {
    FakeCamera camera({"--snapshot-form", "broken"});
    // With no pause the preview asks again as soon as a snapshot fails, so undecodable snapshots
    // pile up quickly.
    m_previewInterval = 0ms;
    // Only log text written after this point is counted.
    const std::string log = ApplicationLogText();
    Open(Camera(camera.Port()));
    EXPECT_EQ(m_core->AreaSnapshot(), nullptr);
    // Over a thousand requests, so the folding is tested across many failures rather than a few.
    ASSERT_TRUE(camera.WaitRequests(1001, 120s)) << camera.Requests().size();
    m_core.reset();  // the preview ends
    std::istringstream lines(ApplicationLogText().substr(log.size()));
    const std::string node = "[node=127.0.0.1:" + std::to_string(camera.Port()) + "]";
    int preview = 0, first = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("JpegLib: ") == std::string::npos) continue;
        // Lines naming the camera's node are the preview's, and the rest come from the first
        // snapshot; the conditional picks which counter goes up.
        ++(line.find(node) != std::string::npos ? preview : first);
    }
    EXPECT_EQ(first, 2) << "the first snapshot's own decode, on the dialog's worker";
    EXPECT_GE(preview, 1);
    EXPECT_LE(preview, 2) << "the first line and a count";
}

TEST_F(PreSetDlgCoreTest, AFailedFirstSnapshotSaysSoAndEndsTheDialogCancelled) {
    FakeCamera camera({"--behaviour", "refuse"});
    // Open does not wait, as no snapshot ever arrives.
    Open(Camera(camera.Port()), {TestModel()}, {}, false);
    EXPECT_TRUE(m_view.busy);
    // The failure comes through the steps, which end the dialog as cancelled.
    ASSERT_TRUE(RunSteps([this] { return m_view.ended.has_value(); }));
    EXPECT_EQ(m_view.ended, std::optional<bool>(false));
    ASSERT_EQ(m_view.Texts(), std::vector<std::string>{"カメラの画像取得に失敗しました。"});
    EXPECT_EQ(m_view.boxes[0].icon, NoticeIcon::Error);
    EXPECT_FALSE(m_core->PreviewRunning());
}

TEST_F(PreSetDlgCoreTest, ClosingOnASilentCameraTakesLessThanASecond) {
    FakeCamera camera({"--behaviour", "silent"});
    Open(Camera(camera.Port()), {TestModel()}, {}, false);
    ASSERT_TRUE(camera.WaitRequests(2));  // the preview and the first snapshot wait for an answer
    EXPECT_TRUE(m_view.busy);
    const auto start = std::chrono::steady_clock::now();
    // Cancelling must return quickly although both requests are still waiting on the camera.
    m_core->OnCancel();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(m_core->PreviewRunning());
    m_core->Step();  // a step after closing does nothing
    EXPECT_TRUE(m_view.boxes.empty());
}

TEST_F(PreSetDlgCoreTest, AreasGiveRowsInTheOrderDrawnAndEachAreaSelectsTheRowOfItsNumber) {
    FakeCamera camera;
    Open(Camera(camera.Port()));
    // Row numbers are area slots plus one, so area 1 is slot 0.
    DrawArea(10, 10, 60, 60);    // area 1
    DrawArea(100, 10, 160, 60);  // area 2
    DrawArea(200, 10, 260, 60);  // area 3
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1-", "2-", "3-"}));
    EXPECT_EQ(m_view.rows, 3);
    EXPECT_EQ(m_view.selected, 2);
    // Kept as a reference, so the checks below see later changes. Slot 1 holds area 2: defined,
    // its rectangle, preset 2, and not yet stored (move 0).
    const CPreSet& r = m_core->WorkingRecord();
    EXPECT_EQ((std::vector<int>{r.defined[1], r.left[1], r.top[1], r.right[1], r.bottom[1], r.preset[1], r.move[1]}),
              (std::vector<int>{1, 100, 10, 160, 60, 2, 0}));

    // A drag that does not register adds no row and leaves the selection.
    DrawArea(200, 200, 205, 230);
    // That drag is 5 pixels wide, under the 10 pixel minimum, so slot 3 stays undefined.
    EXPECT_EQ(m_view.rows, 3);
    EXPECT_EQ(r.defined[3], 0);

    // Area 2 deleted; a new area takes its slot and its row comes last.
    m_view.selected = 1;
    m_core->OnDeletePreset();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1-", "3-"}));
    EXPECT_EQ(r.defined[1], 0);
    DrawArea(20, 100, 90, 200);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1-", "3-", "2-"}));
    EXPECT_EQ(m_view.selected, 2);
    EXPECT_EQ(r.left[1], 20);

    // Clicks select the row carrying the area's number.
    m_core->OnAreaPress(220, 30);
    m_core->OnAreaRelease(220, 30);
    EXPECT_EQ(m_view.selected, 1);
    EXPECT_EQ(m_core->Areas().Current(), 2);
    // (30,150) lies in the redrawn area 2, now the last row.
    m_core->OnAreaPress(30, 150);
    m_core->OnAreaRelease(30, 150);
    EXPECT_EQ(m_view.selected, 2);
    // And a row clicked in the list makes its area the current one.
    m_view.selected = 0;
    m_core->OnClickList();
    EXPECT_EQ(m_core->Areas().Current(), 0);
}

TEST_F(PreSetDlgCoreTest, AStoredRecordIsShownAsItWasSavedAndFoundWithoutRegardToCase) {
    FakeCamera camera;
    CPreSet stored;
    // The camera is named Gate, and this upper-case record is found all the same.
    stored.name = "GATE";
    stored.defined[0] = 1, stored.left[0] = 5, stored.top[0] = 6, stored.right[0] = 50, stored.bottom[0] = 60;
    stored.move[0] = 1, stored.preset[0] = 1;
    stored.defined[4] = 1, stored.left[4] = 100, stored.top[4] = 100, stored.right[4] = 200, stored.bottom[4] = 200;
    stored.preset[4] = 5;
    stored.runTime = 7, stored.timeMode = 1, stored.fromHour = 22, stored.toHour = 6, stored.sound = 1;
    Open(Camera(camera.Port()), {TestModel()}, {stored});
    EXPECT_FALSE(m_core->NewRecord());
    // Area 1 is stored (move 1) and area 5 is not, giving "1+" and "5-".
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1+", "5-"}));
    EXPECT_EQ(m_view.selected, 0);  // the row of area 1, once the snapshot is there
    EXPECT_EQ(m_core->Areas().At(4).x2, 200);
    const CPreSetDlgCore::Fields f = m_core->InitialFields();
    // The sensitivity comes from the camera record and the other fields from the preset record.
    EXPECT_EQ(f.sensitivity, "20");
    EXPECT_EQ(f.runTime, "7");
    EXPECT_TRUE(f.activeHours);
    EXPECT_EQ(f.fromHour, 22);
    EXPECT_EQ(f.toHour, 6);
    EXPECT_TRUE(f.sound);
}

TEST_F(PreSetDlgCoreTest, StoredHoursOutsideTheDayAreShownAndSavedAsTheDaysEnds) {
    FakeCamera camera;
    CPreSet stored;
    stored.name = "Gate";
    // Hours outside 0..23 are clamped, 30 to 23 and -4 to 0.
    stored.runTime = 3, stored.timeMode = 1, stored.fromHour = 30, stored.toHour = -4;
    Open(Camera(camera.Port()), {TestModel()}, {stored});
    CPreSetDlgCore::Fields f = m_core->InitialFields();
    EXPECT_EQ(f.fromHour, 23);
    EXPECT_EQ(f.toHour, 0);
    // The clamped fields are saved unchanged, so the file carries the clamped hours.
    ASSERT_TRUE(m_core->OnOK(f));
    const std::vector<std::string> dump = Dump("preset", "preset.dat");
    EXPECT_EQ(Field(dump, "fromHour"), "23");
    EXPECT_EQ(Field(dump, "toHour"), "0");
}

TEST_F(PreSetDlgCoreTest, StoringAPresetSendsItsNameWithTheLoginTheAnswerChooses) {
    // The camera's own login may not store presets; the administrator login may.
    FakeCamera camera({"--user", "op", "--password", "oppw", "--admin", "orima-kesten:adminpw", "--admin-path",
                       "/Set?Func=PresetName"});
    Open(Camera(camera.Port()));
    DrawArea(10, 10, 60, 60);
    DrawArea(100, 100, 160, 160);
    ASSERT_EQ(m_view.selected, 1);

    // "Yes, the camera's login is an administrator's": refused by the camera, which
    // the operator is told with the camera's status line.
    StorePreset(true);
    // The first question is the confirmation, answered by default. The second is the administrator
    // question that the queued answer replies to.
    ASSERT_EQ(m_view.questions, (std::vector<std::string>{
                                    "プリセット 2 を設定します。よろしいですか？",
                                    "プリセット設定には管理者権限が必要です。現在、カメラへのアクセス権限は管理者権限ですか？"}));
    ASSERT_EQ(m_view.Texts(),
              std::vector<std::string>{"カメラがプリセットの設定を拒否しました。\nカメラの応答: HTTP/1.0 401 Unauthorized"});
    EXPECT_EQ(m_view.boxes[0].icon, NoticeIcon::Error);
    EXPECT_EQ(CountLogLines("CPreSetDlg: preset 2 refused by the camera: HTTP/1.0 401 Unauthorized"), 1);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1-", "2-"}));
    EXPECT_EQ(m_core->WorkingRecord().move[1], 0);
    // One command only: the refused store is not retried with the other login.
    std::vector<Request> sent = Commands(camera);
    ASSERT_EQ(sent.size(), 1u);
    // Kind carries the preset number, 2.
    EXPECT_EQ(sent[0].line, "GET /Set?Func=PresetName&Kind=2&Data=Dravelin_2 HTTP/1.0");
    EXPECT_EQ(sent[0].login, "op:oppw");

    // "No": the settings' administrator login, which the camera takes.
    m_view.boxes.clear();
    const auto start = std::chrono::steady_clock::now();
    StorePreset(false);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);  // the wait after the command
    ASSERT_EQ(m_view.Texts(), std::vector<std::string>{"プリセットを設定しました。"});
    EXPECT_EQ(m_view.boxes[0].icon, NoticeIcon::Information);
    // Only a store the camera accepts marks the row stored and sets move and preset for its slot.
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1-", "2+"}));
    EXPECT_EQ(m_core->WorkingRecord().move[1], 1);
    EXPECT_EQ(m_core->WorkingRecord().preset[1], 2);
    sent = Commands(camera);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].line, "GET /Set?Func=PresetName&Kind=2&Data=Dravelin_2 HTTP/1.0");
    EXPECT_EQ(sent[1].login, "orima-kesten:adminpw");

    // The next command goes with the camera's own login again.
    m_core->OnGoPreset(2);
    ASSERT_TRUE(WaitFor([&] { return Commands(camera).size() == 3; }));
    EXPECT_EQ(Commands(camera)[2].line, "GET /Set?Func=PresetCnt&Kind=2 HTTP/1.0");
    EXPECT_EQ(Commands(camera)[2].login, "op:oppw");
}

TEST_F(PreSetDlgCoreTest, ACameraThatIsGoneWhenAPresetIsStoredIsAFailedConnection) {
    auto camera = std::make_unique<FakeCamera>();
    Open(Camera(camera->Port()));
    DrawArea(10, 10, 60, 60);
    camera.reset();  // nothing listens on its port any more
    StorePreset(true);
    // A connection that cannot be made is reported as such, with the request error, rather than as
    // a refusal, and the row stays unstored.
    ASSERT_EQ(m_view.Texts(), std::vector<std::string>{"接続に失敗しました。\nOpenRequest error"});
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"1-"});
    EXPECT_EQ(CountLogLines("refused by the camera"), 0);
}

TEST_F(PreSetDlgCoreTest, WhileAPresetIsStoredEverythingWaitsAtLeastTheSecond) {
    FakeCamera camera;
    m_clock = std::make_unique<FakeClock>();  // the camera answers at once; the second passes when the test says
    Open(Camera(camera.Port()));
    DrawArea(10, 10, 60, 60);
    m_view.yesNo = {true};
    m_core->OnSetPreset();
    ASSERT_TRUE(m_view.busy);
    // The camera has answered, and what remains is the wait after the command.
    ASSERT_TRUE(WaitFor([&] { return Commands(camera).size() == 1; }));
    // Gives the core time to handle the answer before the buttons are tried.
    std::this_thread::sleep_for(100ms);
    // The buttons do nothing meanwhile.
    m_core->OnGoPreset(3);
    m_core->OnSetPreset();
    m_core->OnDeletePreset();
    DrawArea(100, 100, 160, 160);
    // While the fake clock stands still no step ends the wait, so 300 ms of steps leave it busy.
    EXPECT_FALSE(RunSteps([] { return false; }, 300ms));
    EXPECT_TRUE(m_view.busy);
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"1-"});
    m_clock->Advance(1000ms);
    ASSERT_TRUE(RunSteps([this] { return !m_core->Busy(); }));
    // Once the second has passed the store completes. The buttons pressed during the wait sent
    // nothing and drew no area.
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"1+"});
    EXPECT_EQ(Commands(camera).size(), 1u);
}

TEST_F(PreSetDlgCoreTest, DeletingSendsTheEmptyNameOnlyForAStoredPreset) {
    FakeCamera camera;
    Open(Camera(camera.Port()));
    DrawArea(10, 10, 60, 60);
    DrawArea(100, 100, 160, 160);
    StorePreset(true);
    ASSERT_EQ(RowTexts(), (std::vector<std::string>{"1-", "2+"}));

    m_view.selected = 0;  // "未設定": nothing is sent
    m_core->OnDeletePreset();
    m_core->OnGoPreset(0);  // a marker after it
    ASSERT_TRUE(WaitFor([&] { return SentLine(camera, "GET /Set?Func=PresetCnt&Kind=0 HTTP/1.0"); }));
    std::this_thread::sleep_for(100ms);
    // Once the marker is seen, two commands in all, the store and the marker, show that the delete
    // sent nothing.
    EXPECT_EQ(Commands(camera).size(), 2u);
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"2+"});

    m_view.selected = 0;  // "設定済み": the camera's preset is cleared
    m_core->OnDeletePreset();
    // Deleting a stored preset sends an empty name for its number, then clears the slot and its
    // area.
    ASSERT_TRUE(WaitFor([&] { return SentLine(camera, "GET /Set?Func=PresetName&Kind=2&Data= HTTP/1.0"); }));
    EXPECT_TRUE(RowTexts().empty());
    EXPECT_EQ(m_core->WorkingRecord().defined[1], 0);
    EXPECT_EQ(m_core->WorkingRecord().move[1], 0);
    EXPECT_EQ(m_core->Areas().At(1).used, 0);

    m_view.selected = -1;
    // With no row selected both buttons only ask for a selection. The earlier success message is
    // still first in the list.
    m_core->OnDeletePreset();
    m_core->OnSetPreset();
    EXPECT_EQ(m_view.Texts(), (std::vector<std::string>{"プリセットを設定しました。", "削除するプリセットを選択してください。",
                                                        "設定するプリセットを選択してください。"}));
}

TEST_F(PreSetDlgCoreTest, CameraAndPresetButtonsSendTheModelsPathsAndThePresetMoves) {
    FakeCamera camera;
    Open(Camera(camera.Port()));
    struct Case {
        PresetPaths::Button button;
        const char* line;
    };
    const Case cases[] = {
        {PresetPaths::Button::Up, "GET /ptz.cgi?move=up HTTP/1.0"},
        {PresetPaths::Button::Down, "GET /ptz.cgi?move=down HTTP/1.0"},
        {PresetPaths::Button::Left, "GET /ptz.cgi?move=left HTTP/1.0"},
        {PresetPaths::Button::Right, "GET /ptz.cgi?move=right HTTP/1.0"},
        {PresetPaths::Button::UpSmall, "GET /ptz.cgi?rtilt=5 HTTP/1.0"},
        {PresetPaths::Button::DownSmall, "GET /ptz.cgi?rtilt=-5 HTTP/1.0"},
        {PresetPaths::Button::LeftSmall, "GET /ptz.cgi?rpan=-5 HTTP/1.0"},
        {PresetPaths::Button::RightSmall, "GET /ptz.cgi?rpan=5 HTTP/1.0"},
        {PresetPaths::Button::Home, "GET /ptz.cgi?home HTTP/1.0"},
        {PresetPaths::Button::ZoomTele, "GET /ptz.cgi?zoom=tele HTTP/1.0"},
        {PresetPaths::Button::ZoomWide, "GET /ptz.cgi?zoom=wide HTTP/1.0"},
    };
    for (const Case& c : cases) {
        // Each button sends its model path with one leading slash, whether or not the path starts
        // with one.
        m_core->OnCameraButton(c.button);
        EXPECT_TRUE(WaitFor([&] { return SentLine(camera, c.line); }, 5s)) << c.line;
    }
    // Presets 0 to 8 go out as PresetCnt, with the number as Kind.
    for (int n = 0; n <= 8; ++n) {
        m_core->OnGoPreset(n);
        const std::string line = "GET /Set?Func=PresetCnt&Kind=" + std::to_string(n) + " HTTP/1.0";
        EXPECT_TRUE(WaitFor([&] { return SentLine(camera, line); }, 5s)) << line;
    }
    // Moves and buttons use the camera's own login, never the settings' one.
    for (const Request& r : Commands(camera)) EXPECT_EQ(r.login, "op:oppw") << r.line;
    EXPECT_TRUE(m_view.boxes.empty());
}

TEST_F(PreSetDlgCoreTest, AModelPathWithAControlByteIsNotSent) {
    FakeCamera camera;
    // The up path holds a tab, a control byte.
    Open(Camera(camera.Port()), {TestModel("ptz.cgi?move=up\tX-Injected: 1")});
    m_core->OnCameraButton(PresetPaths::Button::Up);
    m_core->OnCameraButton(PresetPaths::Button::Down);
    // Down is pressed after up. Once down's line is seen, and after a short wait, a single command
    // in all means up was never sent.
    ASSERT_TRUE(WaitFor([&] { return SentLine(camera, "GET /ptz.cgi?move=down HTTP/1.0"); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Commands(camera).size(), 1u);
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"カメラ機種のコマンドに使用できない文字が含まれています。"});
    EXPECT_EQ(CountLogLines("CPreSetDlg: command path with control bytes refused"), 1);
}

TEST_F(PreSetDlgCoreTest, SavingChecksSensitivityThenRunTimeAndStoresTheSensitivityFirst) {
    FakeCamera camera;
    Open(Camera(camera.Port()));
    DrawArea(10, 10, 60, 60);
    CPreSetDlgCore::Fields f = m_core->InitialFields();

    f.sensitivity = "101";
    EXPECT_FALSE(m_core->OnOK(f));
    // A bad sensitivity stops the save before anything is written.
    EXPECT_EQ(Field(Dump("ncamera", "ncamera.dat"), "sensitivity"), "20");  // nothing stored
    EXPECT_FALSE(testenv::FileExists(testenv::Home() + "/preset.dat"));

    for (const char* runTime : {"0", "11", "x", "-3"}) {
        SCOPED_TRACE(runTime);
        f.sensitivity = "0";
        f.runTime = runTime;
        // Each run time outside 1..10, or that is not a number, is refused only after the
        // sensitivity has been stored.
        EXPECT_FALSE(m_core->OnOK(f));
        EXPECT_EQ(Field(Dump("ncamera", "ncamera.dat"), "sensitivity"), "0");  // stored before the run time check
        EXPECT_FALSE(testenv::FileExists(testenv::Home() + "/preset.dat"));
    }
    EXPECT_EQ(m_view.Texts(), (std::vector<std::string>{"感度が不正です。(0 ～ 100 %)", "プリセット実行時間が不正です。(1 ～ 10)",
                                                        "プリセット実行時間が不正です。(1 ～ 10)", "プリセット実行時間が不正です。(1 ～ 10)",
                                                        "プリセット実行時間が不正です。(1 ～ 10)"}));
    EXPECT_TRUE(m_core->PreviewRunning());  // the dialog stays open
}

TEST_F(PreSetDlgCoreTest, ASaveWritesTheCameraRecordAndANewPresetRecord) {
    FakeCamera camera;
    Open(Camera(camera.Port()));
    // Area 1 is stored on the camera and area 2 is drawn but not stored, so move is 1,0 while
    // preset holds both numbers.
    DrawArea(10, 20, 110, 90);
    StorePreset(true);
    DrawArea(150, 100, 300, 230);
    CPreSetDlgCore::Fields f = m_core->InitialFields();
    f.sensitivity = "35";
    f.runTime = "5";
    f.activeHours = true;
    f.fromHour = 22;
    f.toHour = 6;
    f.sound = true;
    ASSERT_TRUE(m_core->OnOK(f));
    EXPECT_FALSE(m_core->PreviewRunning());

    // Unused slots are written as zeros, with preset -1.
    const std::vector<std::string> preset = Dump("preset", "preset.dat");
    EXPECT_EQ(preset[0], "header=Vesk Soft - Sightwarden Camera PreSet v1.01");
    ASSERT_EQ(Records(preset), 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name", "Gate"},
        {"defined", "1,1,0,0,0,0,0,0"},
        {"left", "10,150,0,0,0,0,0,0"},
        {"top", "20,100,0,0,0,0,0,0"},
        {"right", "110,300,0,0,0,0,0,0"},
        {"bottom", "90,230,0,0,0,0,0,0"},
        {"move", "1,0,0,0,0,0,0,0"},
        {"preset", "1,2,-1,-1,-1,-1,-1,-1"},
        {"runTime", "5"},
        {"timeMode", "1"},
        {"fromHour", "22"},
        {"toHour", "6"},
        {"sound", "1"},
        {"reserved", ""},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Field(preset, name), value) << name;

    const std::vector<std::string> cameras = Dump("ncamera", "ncamera.dat");
    ASSERT_EQ(Records(cameras), 1);
    EXPECT_EQ(Field(cameras, "name"), "Gate");
    EXPECT_EQ(Field(cameras, "sensitivity"), "35");
    EXPECT_EQ(Field(cameras, "port"), std::to_string(camera.Port()));
    // The password field begins with Secret::kMarker.
    EXPECT_TRUE(Field(cameras, "password").starts_with(Secret::kMarker));
    // The bar's working lists are what was saved.
    ASSERT_EQ(theCameraCtlBarCore->Presets().size(), 1u);
    EXPECT_EQ(theCameraCtlBarCore->Cameras()[0].sensitivity, 35);
}

TEST_F(PreSetDlgCoreTest, ASaveUpdatesTheRecordFoundWithoutRegardToCaseAndClearsAreasWithoutRows) {
    FakeCamera camera;
    CPreSet other;
    other.name = "Yard";
    other.runTime = 2;
    CPreSet stored;
    stored.name = "GATE";
    stored.defined[0] = 1, stored.left[0] = 5, stored.top[0] = 6, stored.right[0] = 50, stored.bottom[0] = 60;
    stored.move[0] = 1, stored.preset[0] = 1, stored.runTime = 4;
    // The camera's record is the second one, after another camera's.
    Open(Camera(camera.Port()), {TestModel()}, {other, stored});
    m_view.selected = 0;
    m_core->OnDeletePreset();  // the only row
    CPreSetDlgCore::Fields f = m_core->InitialFields();
    f.runTime = "9";
    // The record named GATE is updated in place.
    ASSERT_TRUE(m_core->OnOK(f));

    const std::vector<std::string> preset = Dump("preset", "preset.dat");
    ASSERT_EQ(Records(preset), 2);
    EXPECT_EQ(Field(preset, "name", 0), "Yard");
    EXPECT_EQ(Field(preset, "runTime", 0), "2");
    EXPECT_EQ(Field(preset, "name", 1), "GATE");  // the record keeps its own name
    EXPECT_EQ(Field(preset, "runTime", 1), "9");
    // Deleting the only row left slot 0 without a row, so the save clears its defined and move
    // flags while its rectangle stays in the file.
    EXPECT_EQ(Field(preset, "defined", 1), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(Field(preset, "move", 1), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(Field(preset, "left", 1), "5,0,0,0,0,0,0,0");
}
