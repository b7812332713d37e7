#pragma once
// The checks of the option dialog without its windows: the site name and the four
// pages, each checked in its fixed order, every value stored into the settings block
// as soon as it has passed. A refusal names the field and carries its message.

#include <cstddef>
#include <optional>
#include <string>

struct SettingsBlock;

// Longest site name, in CP932 bytes; the settings file reads the same length.
inline constexpr std::size_t kMaxSiteName = 128;
// Longest recording folder, in CP932 bytes, as the folder messages say.
inline constexpr std::size_t kMaxRecordingFolder = 255;
// Highest frame rate: above it a frame interval of 1000 / rate ms would be 0.
inline constexpr int kMaxOptionFrameRate = 1000;

// The five camera defaults of pages 0 and 1 stand in the same order on both.
enum class OptionField {
    SiteName,
    // page 0
    FrameRate, RecordRate, PreSeconds, PostSeconds, Sensitivity,
    // page 1
    AnalogFrameRate, AnalogRecordRate, AnalogPreSeconds, AnalogPostSeconds, AnalogSensitivity, JpegQuality,
    // page 2
    Home1, Home2, Home3, Mirror1, Mirror2, Mirror3, DiskLimit, DayLimit,
    // page 3
    ScrollInterval,
};

struct OptionRefusal {
    OptionField field;
    std::string message;  // CP932
};

// What the controls hold when 設定 is pressed. Texts are CP932 (nullopt when CP932
// cannot hold what was typed); number fields are as typed.
// The camera defaults of pages 0 and 1.
struct OptionCameraInput {
    std::string frameRate, recordRate, preSeconds, postSeconds, sensitivity;
    int recordRadio = -1;  // 0 none, 1 continuous, 2 motion, -1 none selected
};
using OptionNetInput = OptionCameraInput;

struct OptionAnaInput : OptionCameraInput {
    std::string quality;
    bool dateOnPictures = false;
};

struct OptionDirInput {
    std::optional<std::string> homes[3], mirrors[3];
    std::string diskLimit, dayLimit;
};

struct OptionOpInput {
    bool cpu = false, hdd = false, autoConnect = false, marks = false, scroll = false;
    std::string scrollInterval;
    int logMonthIndex = 0;  // selected item of the log period list, 0 for "1"
};

// The stored form of a recording folder as typed (CP932): absolute, not "/", without
// "." or ".." steps and a trailing '/', at most kMaxRecordingFolder bytes, a directory
// that exists or can be made; nullopt when it cannot be one. Nothing is made.
std::optional<std::string> RecordingFolderText(const std::string& cp932);
// Makes a stored folder (CP932) with its parents when it is missing; false when it is
// no directory afterwards.
bool MakeRecordingFolder(const std::string& cp932);

// Each returns nullopt when every value passed; the values before a refusal stay stored.
std::optional<OptionRefusal> SaveSiteName(const std::optional<std::string>& name, SettingsBlock& s);
std::optional<OptionRefusal> SaveOptionNet(const OptionNetInput& in, SettingsBlock& s);
std::optional<OptionRefusal> SaveOptionAna(const OptionAnaInput& in, SettingsBlock& s);
// Folders must be absolute directories other than "/" that exist or can be made; they
// are stored in their normalised form, and nothing is made. A mirror may not be one of
// the home folders.
std::optional<OptionRefusal> SaveOptionDir(const OptionDirInput& in, SettingsBlock& s);
// Makes the six folders of the settings that are missing, with their parents, once the
// settings are stored; the first that cannot be made is named.
std::optional<OptionRefusal> MakeRecordingFolders(const SettingsBlock& s);
std::optional<OptionRefusal> SaveOptionOp(const OptionOpInput& in, SettingsBlock& s);

// What the pages show: numbers as unsigned decimals, the log period item of LSMONTH
// (a value outside 1..12 is clamped into it).
std::string OptionNumberText(int value);
int LogMonthIndex(int lsmonth);
