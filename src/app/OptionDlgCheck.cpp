/*
 * Checks what the option dialog's controls hold and stores each value into a SettingsBlock as soon
 * as it passes. Each page's routine stops at its first refusal, so earlier values stay stored.
 * Both camera-default pages share one routine, which reaches the settings through member pointers;
 * field order in OptionField lets it name its refusals by offset. Recording folders are normalised
 * and checked against the file system without being made. MakeRecordingFolders makes them later,
 * once the settings are stored.
 */
#include "app/OptionDlgCheck.h"

#include "app/Settings.h"
#include "platform/DialogNumbers.h"
#include "platform/FolderPath.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The UTF-8 literal is turned by Mb into the CP932 text an OptionRefusal carries.
OptionRefusal Refuse(OptionField field, const char* utf8Message) { return {field, Mb(utf8Message)}; }

// Stores the field when its unsigned reading lies within min..max.
bool StoreNumber(const std::string& text, int min, int max, int& field) {
    const std::optional<int> value = ReadDialogUnsignedIn(text, min, max);
    if (value) field = *value;
    // On a refusal the field keeps its old value.
    return value.has_value();
}

// The settings of one camera-default page and the first of its five fields (frame
// rate, record rate, seconds before, seconds after, sensitivity, in that order).
struct CameraDefaults {
    // Member pointers let SaveCameraDefaults fill either the network or the analogue fields of the
    // same SettingsBlock.
    int SettingsBlock::*frameRate;
    int SettingsBlock::*mode;
    int SettingsBlock::*recordRate;
    int SettingsBlock::*preSeconds;
    int SettingsBlock::*postSeconds;
    int SettingsBlock::*sensitivity;
    OptionField firstField;
    const char* frameRateMessage;
    const char* recordRateMessage;
    // For a rate above kMaxOptionFrameRate, which the two messages above do not name.
    const char* frameRateTooHigh;
    const char* recordRateTooHigh;
};

OptionField FieldAt(OptionField first, int offset) {
    // Relies on OptionField order: FrameRate plus 2 is PreSeconds, and AnalogFrameRate plus 4 is
    // AnalogSensitivity.
    return static_cast<OptionField>(static_cast<int>(first) + offset);
}

// Ties the "1 ～ 1000" texts in the tables below to the constant they quote.
static_assert(kMaxOptionFrameRate == 1000, "the messages for a rate too high name 1000");

// A frame rate of at least 1: refused with the first message below 1, with the second
// above kMaxOptionFrameRate.
std::optional<OptionRefusal> StoreRate(const std::string& text, int& field, OptionField control, const char* low,
                                       const char* high) {
    // The plain unsigned reading is tried first, so "1500" gets the message naming 1000. Anything
    // else that cannot be stored within 1..1000, such as "0", gets the low message.
    if (ReadDialogUnsigned(text) > static_cast<unsigned>(kMaxOptionFrameRate)) return Refuse(control, high);
    if (!StoreNumber(text, 1, kMaxOptionFrameRate, field)) return Refuse(control, low);
    return std::nullopt;
}

// Checked in field order: frame rate, mode, record rate, seconds before, seconds after,
// sensitivity.
std::optional<OptionRefusal> SaveCameraDefaults(const OptionCameraInput& in, const CameraDefaults& d, SettingsBlock& s) {
    if (auto refusal = StoreRate(in.frameRate, s.*d.frameRate, d.firstField, d.frameRateMessage, d.frameRateTooHigh))
        return refusal;
    // A radio value outside 0..2, such as -1 for none selected, keeps the stored mode and is not
    // refused.
    if (in.recordRadio >= 0 && in.recordRadio <= 2) s.*d.mode = in.recordRadio;
    if (auto refusal = StoreRate(in.recordRate, s.*d.recordRate, FieldAt(d.firstField, 1), d.recordRateMessage,
                                 d.recordRateTooHigh))
        return refusal;
    if (!StoreNumber(in.preSeconds, 0, 10, s.*d.preSeconds))
        return Refuse(FieldAt(d.firstField, 2), "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)");
    if (!StoreNumber(in.postSeconds, 0, 10, s.*d.postSeconds))
        return Refuse(FieldAt(d.firstField, 3), "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)");
    if (!StoreNumber(in.sensitivity, 0, 100, s.*d.sensitivity))
        return Refuse(FieldAt(d.firstField, 4), "感度が不正です。(0 ～ 100 %)");
    return std::nullopt;
}

// Bytes below 0x20 count, TAB included; 0x7F and bytes from 0x80 up do not, so CP932 double-byte
// text passes.
bool HasControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Why a recording folder is refused. Length is the dialog's own rule; the others are
// the checks of a folder on this system, each with a message of its own.
enum class FolderProblem { None, Length, ControlByte, NotAbsolute, Root, NotAFolder, CannotMake, SameAsHome };

const char* FolderProblemText(FolderProblem problem) {
    switch (problem) {
        case FolderProblem::ControlByte: return "(制御文字は使えません)";
        case FolderProblem::NotAbsolute: return "(/ で始まる絶対パスを指定してください)";
        case FolderProblem::Root: return "(/ そのものは指定できません)";
        case FolderProblem::NotAFolder: return "(フォルダではありません)";
        case FolderProblem::CannotMake: return "(フォルダを作成できません)";
        case FolderProblem::SameAsHome: return "(ホームディレクトリと同じフォルダです)";
        // Length and None fall here, so a length refusal shows the range text.
        default: return "(3 ～ 255)";
    }
}

// The six folders of page 2 in the order they are checked.
struct FolderSlot {
    std::string SettingsBlock::*setting;
    OptionField field;
    const char* label;
};
// SaveOptionDir takes entries 0..2 as homes and 3..5 as mirrors, so this order matters.
constexpr FolderSlot kFolders[6] = {
    {&SettingsBlock::HOMED, OptionField::Home1, "ホームディレクトリ1"},
    {&SettingsBlock::HOMED2, OptionField::Home2, "ホームディレクトリ2"},
    {&SettingsBlock::HOMED3, OptionField::Home3, "ホームディレクトリ3"},
    {&SettingsBlock::MIRRORD, OptionField::Mirror1, "ミラーディレクトリ1"},
    {&SettingsBlock::MIRRORD2, OptionField::Mirror2, "ミラーディレクトリ2"},
    {&SettingsBlock::MIRRORD3, OptionField::Mirror3, "ミラーディレクトリ3"},
};

OptionRefusal RefuseFolder(const FolderSlot& slot, FolderProblem problem) {
    return {slot.field, Mb(slot.label) + Mb("が不正です。") + Mb(FolderProblemText(problem))};
}

// A path that is not there (also below a file, which the caller finds).
bool Missing(const std::error_code& ec) {
    // No error, "not found" and "not a directory" (a step of the path is a file) all mean the path
    // is simply not there.
    return !ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Whether a missing folder can be made: its nearest existing parent is a folder that
// this user may write into.
FolderProblem CanMake(const fs::path& folder) {
    // Walks up to the nearest parent that exists. For "/data/rec/a" with only "/data" present,
    // "/data" must be a directory with write and search permission, which creating entries in it
    // needs.
    std::error_code ec;
    for (fs::path parent = folder.parent_path();; parent = parent.parent_path()) {
        const fs::file_status status = fs::status(parent, ec);
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) return FolderProblem::NotAFolder;
            return ::access(parent.c_str(), W_OK | X_OK) == 0 ? FolderProblem::None : FolderProblem::CannotMake;
        }
        // Any other status error, such as a denied permission, means the folder cannot be made.
        if (!Missing(ec)) return FolderProblem::CannotMake;
        // Without this stop the loop would never end, since the parent of "/" is "/" again.
        if (parent == parent.root_path()) return FolderProblem::CannotMake;
    }
}

// The file-system form of a recording folder, normalised, or why it is refused. A
// missing folder passes when it can be made; nothing is made here.
FolderProblem RecordingFolder(const std::string& cp932, std::size_t minLength, fs::path& out) {
    // The length is measured in CP932 bytes, before the text is turned into a file-system name.
    if (cp932.size() < minLength || cp932.size() > kMaxRecordingFolder) return FolderProblem::Length;
    if (HasControlByte(cp932)) return FolderProblem::ControlByte;
    // lexically_normal drops "." and ".." steps: "/a/./b/../c/" becomes "/a/c/".
    fs::path path = fs::path(TextCodec::ToFsName(cp932)).lexically_normal();
    if (!path.is_absolute()) return FolderProblem::NotAbsolute;
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    path = text;
    if (path == path.root_path()) return FolderProblem::Root;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) return FolderProblem::NotAFolder;
    } else if (!Missing(ec)) {
        return FolderProblem::CannotMake;
    } else if (const FolderProblem problem = CanMake(path); problem != FolderProblem::None) {
        return problem;
    }
    // Symbolic links are resolved here, so a link that leads to "/" is refused as Root. The stored
    // form is still the normalised text, not the resolved one.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return FolderProblem::CannotMake;
    if (real == real.root_path()) return FolderProblem::Root;
    out = path;
    return FolderProblem::None;
}

// One folder of page 2: empty passes unless required; else its normalised form. A
// home needs 3 bytes at least, a mirror has no lower limit.
FolderProblem StoreFolder(const std::optional<std::string>& typed, bool required, std::size_t minLength, std::string& field) {
    // nullopt means CP932 could not hold what was typed; it is refused as a length problem.
    if (!typed) return FolderProblem::Length;
    if (typed->empty()) {
        if (required) return FolderProblem::Length;
        // An optional folder left empty clears the setting.
        field.clear();
        return FolderProblem::None;
    }
    fs::path folder;
    if (const FolderProblem problem = RecordingFolder(*typed, minLength, folder); problem != FolderProblem::None)
        return problem;
    field = TextCodec::FromFsName(folder.string());
    return FolderProblem::None;
}

// Compares resolved paths, so "/rec" and a link to it count as the same folder. An empty side, or
// either side failing to resolve, counts as different.
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ea, eb;
    const fs::path ra = fs::weakly_canonical(TextCodec::ToFsName(a), ea);
    const fs::path rb = fs::weakly_canonical(TextCodec::ToFsName(b), eb);
    return !ea && !eb && ra == rb;
}

}  // namespace

std::optional<std::string> RecordingFolderText(const std::string& cp932) {
    fs::path folder;
    // A minimum length of 1 lets any non-empty absolute path through.
    if (RecordingFolder(cp932, 1, folder) != FolderProblem::None) return std::nullopt;
    return TextCodec::FromFsName(folder.string());
}

// MakeFolderPath gives nullopt on success, which becomes true.
bool MakeRecordingFolder(const std::string& cp932) { return !MakeFolderPath(TextCodec::ToFsName(cp932)); }

std::optional<OptionRefusal> SaveSiteName(const std::optional<std::string>& name, SettingsBlock& s) {
    // The length is in CP932 bytes, so 64 double-byte characters already reach the 128 limit.
    if (!name || name->empty() || name->size() > kMaxSiteName) return Refuse(OptionField::SiteName, "拠点名称が不正です。（1～128）");
    // One line of the settings file.
    if (HasControlByte(*name)) return Refuse(OptionField::SiteName, "拠点名称が不正です。（制御文字は使えません）");
    s.BNAME = *name;
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionNet(const OptionNetInput& in, SettingsBlock& s) {
    static const CameraDefaults net = {&SettingsBlock::FRAMERATE, &SettingsBlock::RECMODE, &SettingsBlock::RDFPS,
                                       &SettingsBlock::N_MBSEC,   &SettingsBlock::N_MASEC, &SettingsBlock::N_MSENSPER,
                                       OptionField::FrameRate,    "表示フレームレートが不正です。(1 ～ )",
                                       "録画フレームレートが不正です。(1 ～ )",
                                       "表示フレームレートが不正です。(1 ～ 1000)",
                                       "録画フレームレートが不正です。(1 ～ 1000)"};
    return SaveCameraDefaults(in, net, s);
}

std::optional<OptionRefusal> SaveOptionAna(const OptionAnaInput& in, SettingsBlock& s) {
    static const CameraDefaults analog = {&SettingsBlock::AFRAMERATE,     &SettingsBlock::ARECMODE,
                                          &SettingsBlock::MFS,            &SettingsBlock::MBEFORESEC,
                                          &SettingsBlock::MAFTERSEC,      &SettingsBlock::SENS,
                                          OptionField::AnalogFrameRate,   "表示フレームレートが不正です。(1 fps以上)",
                                          "録画フレームレートが不正です。(1 fps以上)",
                                          "表示フレームレートが不正です。(1 ～ 1000 fps)",
                                          "録画フレームレートが不正です。(1 ～ 1000 fps)"};
    if (auto refusal = SaveCameraDefaults(in, analog, s)) return refusal;
    s.INTIME = in.dateOnPictures ? 1 : 0;
    // Quality is checked only once the camera defaults have all passed; dateOnPictures is stored
    // just before it.
    if (!StoreNumber(in.quality, 1, 100, s.JPEGQUA))
        return Refuse(OptionField::JpegQuality, "保存画質が不正です。(1 ～ 100 %)");
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionDir(const OptionDirInput& in, SettingsBlock& s) {
    // A home of "/ab" passes, while "/a" is refused for its length.
    constexpr std::size_t kMinHome = 3;
    // Only the first home is required; homes 2 and 3 may be left empty.
    for (int i = 0; i < 3; ++i)
        if (const FolderProblem problem = StoreFolder(in.homes[i], i == 0, kMinHome, s.*kFolders[i].setting);
            problem != FolderProblem::None)
            return RefuseFolder(kFolders[i], problem);
    // The homes are already stored by the loop above, so each mirror is compared with the new
    // homes, not the old ones.
    for (int i = 0; i < 3; ++i) {
        const FolderSlot& slot = kFolders[3 + i];
        std::string mirror;
        // The mirror is checked into a local first, so a refused mirror leaves its setting
        // unchanged.
        FolderProblem problem = StoreFolder(in.mirrors[i], false, 0, mirror);
        // A mirror that is a home folder would get every frame twice in one file.
        if (problem == FolderProblem::None &&
            std::any_of(kFolders, kFolders + 3, [&](const FolderSlot& home) { return SameFolder(s.*home.setting, mirror); }))
            problem = FolderProblem::SameAsHome;
        if (problem != FolderProblem::None) return RefuseFolder(slot, problem);
        s.*slot.setting = mirror;
    }
    if (!StoreNumber(in.diskLimit, 10, 90, s.LIMITS))
        return Refuse(OptionField::DiskLimit, "最大使用ディスク容量が不正です。(10 ～ 90)");
    if (!StoreNumber(in.dayLimit, 1, 365, s.LIMITD)) return Refuse(OptionField::DayLimit, "最大保存日数が不正です。(1 ～ 365)");
    return std::nullopt;
}

std::optional<OptionRefusal> MakeRecordingFolders(const SettingsBlock& s) {
    // Folders are made homes first, then mirrors; empty ones are skipped and the first failure
    // stops the rest.
    for (const FolderSlot& slot : kFolders) {
        const std::string& folder = s.*slot.setting;
        if (!folder.empty() && !MakeRecordingFolder(folder))
            return OptionRefusal{slot.field, Mb(slot.label) + Mb("を作成できませんでした。")};
    }
    return std::nullopt;
}

std::optional<OptionRefusal> SaveOptionOp(const OptionOpInput& in, SettingsBlock& s) {
    s.DCPURATE = in.cpu ? 1 : 0;
    s.DHDDRATE = in.hdd ? 1 : 0;
    s.AUTOCONNECT = in.autoConnect ? 1 : 0;
    // Only bit 0 changes: EVFLAG 6 with marks becomes 7, and 7 without marks becomes 6.
    s.EVFLAG = in.marks ? (s.EVFLAG | 1) : (s.EVFLAG & ~1);
    s.SCROLLVIEW = in.scroll ? 1 : 0;
    if (!StoreNumber(in.scrollInterval, 1, 60, s.SCROLLVIEWTIME))
        return Refuse(OptionField::ScrollInterval, "スクロール間隔が不正です。(1 ～ 60秒)");
    // The list index is clamped to 0..11 and stored as a month count 1..12: index 0 stores 1, and
    // 15 stores 12.
    s.LSMONTH = std::clamp(in.logMonthIndex, 0, 11) + 1;
    return std::nullopt;
}

// A negative value prints as its unsigned wraparound rather than with a minus sign.
std::string OptionNumberText(int value) { return StrFormat("%u", static_cast<unsigned>(value)); }

// The inverse of the store in SaveOptionOp: 1 gives 0, 12 gives 11, 0 gives 0 and 20 gives 11.
int LogMonthIndex(int lsmonth) { return std::clamp(lsmonth, 1, 12) - 1; }
