#include "app/OptionDlgCheck.h"

#include "app/Settings.h"
#include "platform/DialogNumbers.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

OptionRefusal Refuse(OptionField field, const char* utf8Message) { return {field, Mb(utf8Message)}; }

// Stores the field when its unsigned reading lies within min..max.
bool StoreNumber(const std::string& text, int min, int max, int& field) {
    const std::optional<int> value = ReadDialogUnsignedIn(text, min, max);
    if (value) field = *value;
    return value.has_value();
}

// The settings of one camera-default page and the first of its five fields (frame
// rate, record rate, seconds before, seconds after, sensitivity, in that order).
struct CameraDefaults {
    int SettingsBlock::*frameRate;
    int SettingsBlock::*mode;
    int SettingsBlock::*recordRate;
    int SettingsBlock::*preSeconds;
    int SettingsBlock::*postSeconds;
    int SettingsBlock::*sensitivity;
    OptionField firstField;
    const char* frameRateMessage;
    const char* recordRateMessage;
};

OptionField FieldAt(OptionField first, int offset) {
    return static_cast<OptionField>(static_cast<int>(first) + offset);
}

std::optional<OptionRefusal> SaveCameraDefaults(const OptionCameraInput& in, const CameraDefaults& d, SettingsBlock& s) {
    if (!StoreNumber(in.frameRate, 1, kMaxOptionFrameRate, s.*d.frameRate))
        return Refuse(d.firstField, d.frameRateMessage);
    if (in.recordRadio >= 0 && in.recordRadio <= 2) s.*d.mode = in.recordRadio;
    if (!StoreNumber(in.recordRate, 1, kMaxOptionFrameRate, s.*d.recordRate))
        return Refuse(FieldAt(d.firstField, 1), d.recordRateMessage);
    if (!StoreNumber(in.preSeconds, 0, 10, s.*d.preSeconds))
        return Refuse(FieldAt(d.firstField, 2), "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)");
    if (!StoreNumber(in.postSeconds, 0, 10, s.*d.postSeconds))
        return Refuse(FieldAt(d.firstField, 3), "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)");
    if (!StoreNumber(in.sensitivity, 0, 100, s.*d.sensitivity))
        return Refuse(FieldAt(d.firstField, 4), "感度が不正です。(0 ～ 100 %)");
    return std::nullopt;
}

bool HasControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The canonical file-system form of a recording folder, made when missing; nullopt
// for a folder that is not absolute, is "/" (also through a link), is no directory
// or cannot be made.
std::optional<fs::path> RecordingFolder(const std::string& cp932) {
    if (cp932.size() > kMaxRecordingFolder || HasControlByte(cp932)) return std::nullopt;
    fs::path path = fs::path(TextCodec::ToFsName(cp932)).lexically_normal();
    if (!path.is_absolute()) return std::nullopt;
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    path = text;
    if (path == path.root_path()) return std::nullopt;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (ec) return std::nullopt;
        fs::create_directories(path, ec);
        if (ec) return std::nullopt;
    }
    if (!fs::is_directory(path, ec)) return std::nullopt;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || real == real.root_path()) return std::nullopt;
    return path;
}

// One folder of page 2: empty passes when optional; else its canonical form.
bool StoreFolder(const std::optional<std::string>& typed, bool required, std::string& field) {
    if (!typed) return false;
    if (typed->empty()) {
        if (required) return false;
        field.clear();
        return true;
    }
    const std::optional<std::string> folder = RecordingFolderText(*typed);
    if (!folder) return false;
    field = *folder;
    return true;
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ea, eb;
    const fs::path ra = fs::weakly_canonical(TextCodec::ToFsName(a), ea);
    const fs::path rb = fs::weakly_canonical(TextCodec::ToFsName(b), eb);
    return !ea && !eb && ra == rb;
}

}  // namespace

std::optional<std::string> RecordingFolderText(const std::string& cp932) {
    const std::optional<fs::path> folder = RecordingFolder(cp932);
    if (!folder) return std::nullopt;
    return TextCodec::FromFsName(folder->string());
}

std::optional<OptionRefusal> SaveSiteName(const std::optional<std::string>& name, SettingsBlock& s) {
    if (!name || name->empty() || name->size() > kMaxSiteName || HasControlByte(*name))
        return Refuse(OptionField::SiteName, "拠点名称が不正です。（1～128）");
    s.BNAME = *name;
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionNet(const OptionNetInput& in, SettingsBlock& s) {
    static const CameraDefaults net = {&SettingsBlock::FRAMERATE, &SettingsBlock::RECMODE, &SettingsBlock::RDFPS,
                                       &SettingsBlock::N_MBSEC,   &SettingsBlock::N_MASEC, &SettingsBlock::N_MSENSPER,
                                       OptionField::FrameRate,    "表示フレームレートが不正です。(1 ～ )",
                                       "録画フレームレートが不正です。(1 ～ )"};
    return SaveCameraDefaults(in, net, s);
}

std::optional<OptionRefusal> SaveOptionAna(const OptionAnaInput& in, SettingsBlock& s) {
    static const CameraDefaults analog = {&SettingsBlock::AFRAMERATE,     &SettingsBlock::ARECMODE,
                                          &SettingsBlock::MFS,            &SettingsBlock::MBEFORESEC,
                                          &SettingsBlock::MAFTERSEC,      &SettingsBlock::SENS,
                                          OptionField::AnalogFrameRate,   "表示フレームレートが不正です。(1 fps以上)",
                                          "録画フレームレートが不正です。(1 fps以上)"};
    if (auto refusal = SaveCameraDefaults(in, analog, s)) return refusal;
    s.INTIME = in.dateOnPictures ? 1 : 0;
    if (!StoreNumber(in.quality, 1, 100, s.JPEGQUA))
        return Refuse(OptionField::JpegQuality, "保存画質が不正です。(1 ～ 100 %)");
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionDir(const OptionDirInput& in, SettingsBlock& s) {
    std::string* const homes[3] = {&s.HOMED, &s.HOMED2, &s.HOMED3};
    std::string* const mirrors[3] = {&s.MIRRORD, &s.MIRRORD2, &s.MIRRORD3};
    const OptionField homeFields[3] = {OptionField::Home1, OptionField::Home2, OptionField::Home3};
    const OptionField mirrorFields[3] = {OptionField::Mirror1, OptionField::Mirror2, OptionField::Mirror3};
    const char* const homeMessages[3] = {"ホームディレクトリ1が不正です。(3 ～ 255)", "ホームディレクトリ2が不正です。(3 ～ 255)",
                                         "ホームディレクトリ3が不正です。(3 ～ 255)"};
    const char* const mirrorMessages[3] = {"ミラーディレクトリ1が不正です。(3 ～ 255)", "ミラーディレクトリ2が不正です。(3 ～ 255)",
                                           "ミラーディレクトリ3が不正です。(3 ～ 255)"};
    for (int i = 0; i < 3; ++i)
        if (!StoreFolder(in.homes[i], i == 0, *homes[i])) return Refuse(homeFields[i], homeMessages[i]);
    for (int i = 0; i < 3; ++i) {
        std::string mirror;
        // A mirror that is a home folder would get every frame twice in one file.
        const bool ok = StoreFolder(in.mirrors[i], false, mirror) &&
                        std::none_of(std::begin(homes), std::end(homes),
                                     [&](const std::string* home) { return SameFolder(*home, mirror); });
        if (!ok) return Refuse(mirrorFields[i], mirrorMessages[i]);
        *mirrors[i] = mirror;
    }
    if (!StoreNumber(in.diskLimit, 10, 90, s.LIMITS))
        return Refuse(OptionField::DiskLimit, "最大使用ディスク容量が不正です。(10 ～ 90)");
    if (!StoreNumber(in.dayLimit, 1, 365, s.LIMITD)) return Refuse(OptionField::DayLimit, "最大保存日数が不正です。(1 ～ 365)");
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionOp(const OptionOpInput& in, SettingsBlock& s) {
    s.DCPURATE = in.cpu ? 1 : 0;
    s.DHDDRATE = in.hdd ? 1 : 0;
    s.AUTOCONNECT = in.autoConnect ? 1 : 0;
    s.EVFLAG = in.marks ? (s.EVFLAG | 1) : (s.EVFLAG & ~1);
    s.SCROLLVIEW = in.scroll ? 1 : 0;
    if (!StoreNumber(in.scrollInterval, 1, 60, s.SCROLLVIEWTIME))
        return Refuse(OptionField::ScrollInterval, "スクロール間隔が不正です。(1 ～ 60秒)");
    s.LSMONTH = std::clamp(in.logMonthIndex, 0, 11) + 1;
    return std::nullopt;
}

std::string OptionNumberText(int value) { return StrFormat("%u", static_cast<unsigned>(value)); }

int LogMonthIndex(int lsmonth) { return std::clamp(lsmonth, 1, 12) - 1; }
