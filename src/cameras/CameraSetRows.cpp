/*
 * Builds the cells of the settings list from camera records. Each row kind fills its own columns 0
 * to 7, then FillCommon writes the shared columns 8 to 17. The text helpers turn out-of-range
 * codes into empty strings, so a bad value read from a file blanks one cell and the rest of the
 * row still builds.
 */
#include "cameras/CameraSetRows.h"

#include "cameras/Camera.h"
#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

namespace CameraSetRows {

namespace {

std::string Number(int value) { return StrFormat("%d", value); }

std::string RecordModeText(int mode) {
    switch (mode) {
        case 0: return Mb("録画なし");
        case 1: return Mb("常時録画");
        case 2: return Mb("動体検知");
        default: return {};
    }
}

std::string ResolutionText(int resolution) {
    switch (resolution) {
        case 0: return "640*480";
        case 1: return "320*240";
        case 2: return "160*120";
        default: return {};
    }
}

std::string ScreenText(int screen) { return screen == 0 ? std::string("AUTO") : Number(screen); }

// Columns 8 to 17, alike for both kinds of camera.
template <class Camera>
void FillCommon(Row& row, const Camera& c) {
    row[8] = Number(c.displayRate);
    row[9] = Number(c.recordRate);
    row[10] = RecordModeText(c.recordMode);
    row[11] = Number(c.preSeconds);
    row[12] = Number(c.postSeconds);
    row[13] = Number(c.sensitivity);
    row[14] = ScheduleText(c.schedule);
    row[15] = c.homeDir;
    row[16] = c.mirrorDir;
    row[17] = ScreenText(c.screen);
}

}  // namespace

Row NetworkRow(const CNCamera& c, const std::vector<CCgi>& models) {
    Row row;
    row[0] = Mb("ネットワーク");
    row[1] = c.name;
    // The index is checked against the list, so -1 or an index past a shorter model table leaves
    // column 2 empty.
    if (c.model >= 0 && c.model < static_cast<int>(models.size())) row[2] = models[static_cast<std::size_t>(c.model)].name;
    row[3] = c.address;
    row[4] = Number(c.port);
    row[5] = c.user;
    // The password itself never goes into the row; a fixed mask is shown, and column 7
    // (resolution) does not apply to network cameras.
    row[6] = "*******";
    row[7] = "-";
    FillCommon(row, c);
    return row;
}

Row AnalogRow(const CCamera& c) {
    Row row;
    row[0] = Mb("アナログ/USB");
    row[1] = c.name;
    row[2] = c.device + " / " + Number(c.input);
    // Address, port, user and password do not apply to analog cameras; the chained assignment sets
    // all four to "-".
    row[3] = row[4] = row[5] = row[6] = "-";
    row[7] = ResolutionText(c.resolution);
    FillCommon(row, c);
    return row;
}

std::string FormatSchedule(const ScheduleBlock& s, int entry) {
    // Guards the six arrays against an index outside the entry count.
    if (entry < 0 || entry >= ScheduleBlock::kMaxEntries) return {};
    static const char* const kDays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    const auto i = static_cast<std::size_t>(entry);
    std::string text;
    for (int day = 0; day < 7; ++day)
        if (s.weekdays[i] & (1 << day)) text += Mb(kDays[day]);
    if (text.empty()) text = Mb("無");
    text += ":";
    // Bit 1 of flags (value 2) marks a time rule; hours and minutes 9, 0, 17, 30 give
    // "09:00-17:30" after the colon.
    if (s.flags[i] & 2)
        text += StrFormat("%02d:%02d-%02d:%02d", s.startHour[i], s.startMinute[i], s.endHour[i], s.endMinute[i]);
    else
        text += Mb("無");
    return text;
}

std::string ScheduleText(const ScheduleBlock& s) {
    // A count outside 0..kMaxEntries blanks the whole cell rather than listing only part of the
    // entries.
    if (s.enabled == 0 || s.count < 0 || s.count > ScheduleBlock::kMaxEntries) return {};
    std::string text;
    for (int entry = 0; entry < s.count; ++entry) {
        if (entry > 0) text += " / ";
        text += FormatSchedule(s, entry);
    }
    return text;
}

}  // namespace CameraSetRows
