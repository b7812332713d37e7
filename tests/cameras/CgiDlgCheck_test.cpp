/*
 * Tests the nine-field data of the CGI model dialog. FromModel and ApplyTo copy those fields
 * between a CCgi model and the dialog, and CheckCgiDlg turns the typed texts into checked data or
 * refuses them, naming one field. Each typed field is an optional string; the tests use an absent
 * value for text the code page cannot hold. The checks require a name and a stream path and refuse
 * control bytes. They report the first bad field by its index, with a message built from that
 * field's label.
 */
#include "cameras/CgiDlgCheck.h"

#include "cameras/Cgi.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

using Typed = std::array<std::optional<std::string>, CgiDlgData::kFieldCount>;

// Every field present but empty; each case starts from here and changes only what it tests.
Typed AllEmpty() {
    Typed t;
    t.fill(std::string());
    return t;
}

// A name and a stream path, every command path empty.
Typed NameAndStream() {
    Typed t = AllEmpty();
    t[CgiDlgData::kName] = std::string("X");
    t[CgiDlgData::kStream] = std::string("video.mjpg");
    return t;
}

}  // namespace

TEST(CgiDlgData, TheNineFieldsMapToTheModelAndLeaveTheSmallStepsAlone) {
    // Builtin model 2 has every path set, so each of the nine fields is compared with non-empty
    // text.
    CCgi model = CCgi::BuiltinModels()[2];  // AXIS 212 (320*240), all paths set
    const CgiDlgData data = CgiDlgData::FromModel(model);
    EXPECT_EQ(data.fields[CgiDlgData::kName], model.name);
    EXPECT_EQ(data.fields[CgiDlgData::kStream], model.streamPath);
    EXPECT_EQ(data.fields[CgiDlgData::kUp], "axis-cgi/com/ptz.cgi?move=up");
    EXPECT_EQ(data.fields[CgiDlgData::kDown], "axis-cgi/com/ptz.cgi?move=down");
    EXPECT_EQ(data.fields[CgiDlgData::kLeft], "axis-cgi/com/ptz.cgi?move=left");
    EXPECT_EQ(data.fields[CgiDlgData::kRight], "axis-cgi/com/ptz.cgi?move=right");
    EXPECT_EQ(data.fields[CgiDlgData::kHome], model.homePath);
    EXPECT_EQ(data.fields[CgiDlgData::kZoomIn], "axis-cgi/com/ptz.cgi?rzoom=+1000");
    EXPECT_EQ(data.fields[CgiDlgData::kZoomOut], "axis-cgi/com/ptz.cgi?rzoom=-1000");

    CgiDlgData edited;
    // The texts f0 to f8 show which model member each index lands in: name, stream, up, right,
    // home and zoom out take f0, f1, f2, f5, f6 and f8.
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) edited.fields[static_cast<std::size_t>(i)] = "f" + std::to_string(i);
    edited.ApplyTo(model);
    EXPECT_EQ(model.name, "f0");
    EXPECT_EQ(model.streamPath, "f1");
    EXPECT_EQ(model.upPath, "f2");
    EXPECT_EQ(model.rightPath, "f5");
    EXPECT_EQ(model.homePath, "f6");
    EXPECT_EQ(model.zoomOutPath, "f8");
    // The small-step paths are not among the nine fields, so ApplyTo leaves the model's builtin
    // values in place.
    EXPECT_EQ(model.upSmallPath, "axis-cgi/com/ptz.cgi?rtilt=5");
    EXPECT_EQ(model.rightSmallPath, "axis-cgi/com/ptz.cgi?rpan=5");
}

TEST(CheckCgiDlg, EmptyCommandPathsAndOrdinaryTextPass) {
    Typed typed = AllEmpty();
    typed[CgiDlgData::kName] = Mb("玄関カメラ");
    // Text that looks like markup passes unchanged: the check refuses characters and does not
    // rewrite the text.
    typed[CgiDlgData::kStream] = "nphMotionJpeg?Resolution=320x240&amp;Quality=Motion";
    const CgiDlgCheckResult r = CheckCgiDlg(typed);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.data.fields[CgiDlgData::kName], Mb("玄関カメラ"));
    EXPECT_EQ(r.data.fields[CgiDlgData::kStream], *typed[CgiDlgData::kStream]);
    EXPECT_EQ(r.data.fields[CgiDlgData::kUp], "");
    // A passing check reports field -1, since no field is at fault.
    EXPECT_EQ(r.field, -1);
}

TEST(CheckCgiDlg, TheFirstFieldWithControlBytesOrTextTheCodePageCannotHoldIsRefused) {
    struct Case {
        int field;
        std::optional<std::string> text;
        const char* label;
    };
    // Each case breaks one field. The two absent texts are expected to be refused with the same
    // message as control bytes.
    const Case cases[] = {
        {CgiDlgData::kStream, std::string("video.cgi\r\nX-Injected: 1"), "Get Stream Data"},
        {CgiDlgData::kUp, std::string("move=up\n"), "UP"},
        {CgiDlgData::kHome, std::string("home\tx"), "HOME"},
        {CgiDlgData::kZoomOut, std::string("wide\x7f", 5), "ZOOM DOWN"},
        {CgiDlgData::kDown, std::string("a\0b", 3), "DOWN"},
        {CgiDlgData::kName, std::nullopt, "カメラ名称"},
        {CgiDlgData::kRight, std::nullopt, "RIGHT"},
    };
    for (const Case& c : cases) {
        Typed typed = NameAndStream();
        typed[static_cast<std::size_t>(c.field)] = c.text;
        // kZoomOut is the last of the nine indexes, so every other case also gets a later bad
        // field. This shows that the earliest bad field is the one reported.
        if (c.field < CgiDlgData::kZoomOut) typed[CgiDlgData::kZoomOut] = std::string("later\r");  // comes after
        const CgiDlgCheckResult r = CheckCgiDlg(typed);
        EXPECT_FALSE(r.ok) << c.label;
        EXPECT_EQ(r.field, c.field) << c.label;
        // The message is the field's label followed by one fixed sentence, the same for every
        // field.
        EXPECT_EQ(r.message, Mb(c.label) + Mb("に使用できない文字が含まれています。")) << c.label;
    }
    // A double-byte character whose trail byte is 0x5C or 0x7C is no control byte.
    Typed typed = NameAndStream();
    typed[CgiDlgData::kUp] = Mb("ソ表/api");
    EXPECT_TRUE(CheckCgiDlg(typed).ok);
}

// A model needs its name and its stream path; the first of them missing is named.
TEST(CheckCgiDlg, AModelWithoutANameOrAStreamPathIsRefused) {
    struct Case {
        const char* name;
        const char* stream;
        int field;
        const char* message;
    };
    // An empty name is reported even when the stream path is also empty, so the name is checked
    // before the stream path.
    const Case cases[] = {
        {"", "", CgiDlgData::kName, "カメラ名称を入力してください。"},
        {"", "video.mjpg", CgiDlgData::kName, "カメラ名称を入力してください。"},
        {"X", "", CgiDlgData::kStream, "Get Stream Dataを入力してください。"},
    };
    for (const Case& c : cases) {
        Typed typed = AllEmpty();
        typed[CgiDlgData::kName] = std::string(c.name);
        typed[CgiDlgData::kStream] = std::string(c.stream);
        const CgiDlgCheckResult r = CheckCgiDlg(typed);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.field, c.field) << c.message;
        EXPECT_EQ(r.message, Mb(c.message));
    }
}
