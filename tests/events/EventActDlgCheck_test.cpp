/*
 * Checks CheckEventActDlg, which turns the event-action dialog's input for one event kind into a
 * CEventData or refuses it with the control to focus and a message, and StoreEditedEvent, which
 * puts an edited record into a working list. Each text is limited to 256 CP932 bytes. A program
 * line is also limited by the length of its path, as found by SplitProgramLine and
 * ProgramPathLength, which can take a predicate saying which paths are programs. The reserved
 * fields come from the record passed in as the one before the edit.
 */
#include "events/EventActDlgCheck.h"

#include "events/ProgramLine.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each of these characters is two CP932 bytes, so Kanji(124) is 248 bytes.
std::string Kanji(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Mb("漢");
    return out;
}

// Valid input for every field; each case changes only the field it is about.
EventActInput Filled() {
    EventActInput in;
    in.enabledSelection = 1;
    in.showOnScreen = true;
    in.writeLog = false;
    in.message = Mb("カメラ(%DSC)で動体検知しました。");
    in.allCameras = false;
    in.popupText = "popup %DSC";
    in.programLine = "/usr/bin/logger motion %DSC";
    in.mailText = "mail\r\nbody";
    in.attachPicture = true;
    in.beep = false;
    in.soundFile = "/usr/share/sounds/alarm.wav";
    return in;
}

}  // namespace

TEST(EventActDlgCheck, EachTextTakes256Cp932BytesAndIsRefusedAboveWithItsMessage) {
    using F = EventActField;
    // For each text: how to set it in the input, where the result keeps it, the control named on
    // refusal, and its message.
    struct Field {
        std::function<void(EventActInput&, std::optional<std::string>)> set;
        std::string CEventData::*stored;
        F control;
        const char* message;
    } fields[] = {
        {[](EventActInput& in, std::optional<std::string> t) { in.message = t; }, &CEventData::message, F::Message,
         "画面表示メッセージを256文字以内で設定してください。"},
        {[](EventActInput& in, std::optional<std::string> t) { in.popupText = t; }, &CEventData::popupText, F::Popup,
         "ポップアップメッセージを256文字以内で設定してください。"},
        {[](EventActInput& in, std::optional<std::string> t) { in.programLine = t; }, &CEventData::programLine,
         F::Program, "外部アプリパスを256文字以内で設定してください。"},
        {[](EventActInput& in, std::optional<std::string> t) { in.mailText = t; }, &CEventData::mailText, F::Mail,
         "メールメッセージを256文字以内で設定してください。"},
        {[](EventActInput& in, std::optional<std::string> t) { in.soundFile = t; }, &CEventData::soundFile, F::Sound,
         "音声ファイルパスを256文字以内で設定してください。"},
    };
    // Program lines have a blank within the path's limit, so only the line's length decides.
    const std::string words256 = "/bin/x " + std::string(249, 'a');
    // The edges of the limit: 7 + 249 = 256 bytes is accepted and 257 is refused; the kanji lines
    // are 7 + 248 + 1 = 256 and 257 bytes. A missing text, nullopt, is refused like an over-long
    // one.
    struct Case {
        std::optional<std::string> text;
        bool ok;
    } cases[] = {
        {std::string(), true},
        {words256, true},
        {words256 + "a", false},
        {"/bin/x " + Kanji(124) + "a", true},  // 256 bytes
        {"/bin/x " + Kanji(124) + "ab", false},
        {std::nullopt, false},
    };
    for (const Field& f : fields) {
        for (const Case& c : cases) {
            EventActInput in = Filled();
            f.set(in, c.text);
            CEventData before;
            before.kind = 2;
            // A value different from every case, so an accepted result shows the new text, not the
            // one before.
            before.*f.stored = "before";
            const EventActCheckResult r = CheckEventActDlg(2, in, before);
            const std::string where = f.message + std::string(" / ") + (c.text ? std::to_string(c.text->size()) : "none");
            ASSERT_EQ(r.ok, c.ok) << where;
            if (r.ok) {
                EXPECT_EQ(r.data.*f.stored, *c.text) << where;
            } else {
                // On refusal, the result names the field's own control and message.
                EXPECT_EQ(r.field, f.control) << where;
                EXPECT_EQ(r.message, Mb(f.message)) << where;
            }
        }
    }
}

// The path may be at most 255 bytes, even when the whole line is within 256.
TEST(EventActDlgCheck, AProgramPathIsNeverLongerThanWhatTheExecutorRuns) {
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {"/" + std::string(254, 'p'), true},          // a path of 255 bytes
        {"/" + std::string(255, 'p'), false},         // 256: the executor would run the first 255
        {"/" + std::string(254, 'p') + " ", true},    // a trailing blank is dropped
        {"/opt/my app/run " + std::string(200, 'x'), true},
        // 256 bytes in all, and the blank belongs to the path since a separator follows it.
        {"/" + std::string(100, 'd') + " dir/" + std::string(150, 'e'), false},
    };
    // The fourth case has a path of 15 bytes ("/opt/my app/run") in a line of 216. The last is 1 +
    // 100 + 5 + 150 = 256 bytes, all of it path.
    for (const Case& c : cases) {
        EventActInput in = Filled();
        in.programLine = c.line;
        const EventActCheckResult r = CheckEventActDlg(0, in, CEventData{});
        EXPECT_EQ(r.ok, c.ok) << c.line.size() << " bytes, path " << ProgramPathLength(c.line);
        if (r.ok) {
            // For every accepted line, both functions agree on the path's length.
            EXPECT_EQ(SplitProgramLine(c.line).path.size(), ProgramPathLength(c.line));
        } else {
            EXPECT_EQ(r.field, EventActField::Program);
        }
    }
}

TEST(EventActDlgCheck, TheProgramPathIsTheOneTheExecutorWouldTake) {
    const std::string program = "/opt/cam tools/notify";
    // 21 + 10 + 225 = 256 bytes.
    const std::string withSlashes = program + " /var/log/" + std::string(256 - program.size() - 10, 'x');
    ASSERT_EQ(withSlashes.size(), 256u);
    const std::string longProgram = "/" + std::string(255, 'q');
    // Stands in for the check of whether a file exists: only these two paths count as programs.
    auto isProgram = [&](const std::string& path) { return path == program || path == longProgram; };
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {withSlashes, true},   // the program found before the blank; the parameters hold paths
        {longProgram, false},  // a program of 256 bytes would be cut
        {"/" + std::string(250, 'q') + " x/y", true},  // no program: the whole line of 255 bytes
    };
    for (const Case& c : cases) {
        EventActInput in = Filled();
        in.programLine = c.line;
        EXPECT_EQ(CheckEventActDlg(0, in, CEventData{}, isProgram).ok, c.ok) << c.line.substr(0, 40);
    }
    // The split stops at the known program, even though a blank inside the program's own name and
    // later slashes could make the path longer; the third case is 1 + 250 + 4 = 255 bytes.
    EXPECT_EQ(SplitProgramLine(withSlashes, isProgram).path, program);
}

TEST(EventActDlgCheck, ControlsMapOntoTheFieldsAndThePictureGoesWithMotionOnly) {
    CEventData before;
    before.kind = 2;
    before.reservedInt[1] = 7;
    before.reservedText[4] = "kept";
    // The reserved fields keep the values from before, since the dialog does not show them.
    const EventActCheckResult r = CheckEventActDlg(2, Filled(), before);
    ASSERT_TRUE(r.ok);
    const CEventData& d = r.data;
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(d.showOnScreen, 1);
    EXPECT_EQ(d.writeLog, 0);
    // allCameras false gives scope 1.
    EXPECT_EQ(d.scope, 1);
    EXPECT_EQ(d.popupText, "popup %DSC");
    EXPECT_EQ(d.mailText, "mail\r\nbody");
    EXPECT_EQ(d.attachPicture, 1);
    EXPECT_EQ(d.beep, 0);
    EXPECT_EQ(d.reservedInt[1], 7);
    EXPECT_EQ(d.reservedText[4], "kept");

    // Every kind but 2 leaves attachPicture at 0, though the input asks for it.
    for (int kind : {0, 1, 3, 4}) EXPECT_EQ(CheckEventActDlg(kind, Filled(), CEventData{}).data.attachPicture, 0) << kind;
    EventActInput off = Filled();
    off.enabledSelection = 0;
    off.allCameras = true;
    off.beep = true;
    // The opposite choices: selection 0 gives enabled 0, allCameras gives scope 0, and beep gives
    // 1.
    const EventActCheckResult o = CheckEventActDlg(2, off, CEventData{});
    EXPECT_EQ(o.data.enabled, 0);
    EXPECT_EQ(o.data.scope, 0);
    EXPECT_EQ(o.data.beep, 1);
}

TEST(EventActDlgCheck, AnEditedRecordReplacesFieldsTwoToTwelveOrIsAppended) {
    std::vector<CEventData> working(2);
    working[0].kind = 0;
    working[1].kind = 2;
    working[1].reservedInt[0] = 5;
    working[1].reservedText[0] = "reserved";
    CEventData edited = CheckEventActDlg(2, Filled(), CEventData{}).data;
    edited.kind = 9;             // not copied: the row decides the kind
    edited.reservedInt[0] = 99;  // not copied
    // A record of kind 2 exists, so its shown fields are replaced and its kind and reserved fields
    // stay.
    StoreEditedEvent(working, 2, edited);
    ASSERT_EQ(working.size(), 2u);
    EXPECT_EQ(working[1].kind, 2);
    EXPECT_EQ(working[1].enabled, 1);
    EXPECT_EQ(working[1].programLine, "/usr/bin/logger motion %DSC");
    EXPECT_EQ(working[1].soundFile, "/usr/share/sounds/alarm.wav");
    EXPECT_EQ(working[1].reservedInt[0], 5);
    EXPECT_EQ(working[1].reservedText[0], "reserved");
    EXPECT_EQ(working[0], CEventData{});  // another kind's record stays as it was

    // No record of kind 4 exists, so one is appended with kind 4 and the edit's shown fields; its
    // reserved field is 0 rather than the edit's 99.
    StoreEditedEvent(working, 4, edited);
    ASSERT_EQ(working.size(), 3u);
    EXPECT_EQ(working[2].kind, 4);
    EXPECT_EQ(working[2].popupText, "popup %DSC");
    EXPECT_EQ(working[2].reservedInt[0], 0);
}
