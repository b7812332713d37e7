/*
 * Maps each key of Kavorn.ini to a field of g_Settings through the kKeys table, and loads and
 * saves the keys in table order. Load rebuilds g_Settings from defaults and the file, corrects
 * values by each row's Fixup, then publishes it. Save and SaveNowDir reload the file, overwrite
 * only the rows of the chosen Saved kind and write it back, so every other line keeps what the
 * file held. Protected values go through Secret, and one that cannot be opened is held in
 * g_unopened by key so that a later save writes it back unchanged. Write failures are passed on to
 * SaveFailures.
 */
#include "app/Config.h"

#include "app/LogFile.h"
#include "app/SaveFailures.h"
#include "app/Settings.h"
#include "platform/ErrorText.h"
#include "platform/FolderPath.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "platform/Secret.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <variant>

namespace {

constexpr const char* kInit = "INIT";
constexpr const char* kMail = "MAIL";

// How a value is corrected: FixInt handles the integer kinds and ReadText and WriteKey the text
// ones. On load these corrections run only when the settings file exists; with no file the no-file
// defaults are used as they stand.
enum class Fixup {
    None,
    ZeroToOne,       // RDFPS, PSPEED, PSPEEDL
    SntpDays,        // SNTPWAIT: 0 -> 1, and kept within the SNTP dialog's 1 to 60 days
    ZeroTo100,       // JPEGQUA, MPIXEL
    ZeroTo60,        // WDOGTIME
    ZeroTo11,        // PSPEEDH
    PollInterval,    // POLINGTIME: 1..65535, below 1 the default 300 (never a poll every second)
    RetryRange,      // RETRY: 0..60
    TimeoutRange,    // TIMEOUT: 10..60000
    PicturePercent,  // PICPER: the mail dialog's 10..100
    Always640,       // PJPGSIZE
    EmptyToServer,   // SNTPSERVERADR
    EmptyToUser,     // MU
    LineBreaks,      // WDOGMSG
    Protected,       // PSW, MP: protected or clear
};

// Which save writes a row: Yes is written by Save, NowDirOnly by SaveNowDir (and once by Save, see
// SaveKeys), and No by neither, so such rows are only ever read.
enum class Saved { Yes, No, NowDirOnly };

// A default that names the program folder or a built-in text.
enum class TextDefault { Literal, AppDir, TimeServer, CameraUser };

// One row of the settings table; field points at the int or string member of SettingsBlock it
// fills. noFileInt and noFileText (with noFileTextKind) are used when the settings file does not
// exist, noKeyInt and noKeyText when it exists but lacks the key. For example RDFPS is 3 with no
// file, but a file without the key gives 0, which ZeroToOne turns into 1.
struct KeyDef {
    const char* key;
    const char* section;
    std::variant<int SettingsBlock::*, std::string SettingsBlock::*> field;
    int noFileInt;
    int noKeyInt;
    const char* noFileText;
    const char* noKeyText;
    TextDefault noFileTextKind;
    size_t maxChars;  // texts: longest value kept
    Fixup fixup;
    Saved saved;
};

// Text lengths used as maxChars in the rows below.
constexpr size_t kShort = 127, kLong = 512, kMid = 255;
// The site name: what the option dialog accepts, cut on a character boundary.
constexpr size_t kSiteName = 128;

// Integer row whose key is the field's own name.
#define INT_KEY(name, section, nofile, nokey, fix, saved) \
    KeyDef { #name, section, &SettingsBlock::name, nofile, nokey, "", "", TextDefault::Literal, 0, fix, saved }
// Integer row whose key differs from the field's name, such as N_RECMODE filling RECMODE.
#define INT_KEY_F(key, field, section, nofile, nokey, fix, saved) \
    KeyDef { key, section, &SettingsBlock::field, nofile, nokey, "", "", TextDefault::Literal, 0, fix, saved }
// Text row; its integer defaults are unused and left at 0.
#define TEXT_KEY(name, section, nofile, nokey, kind, len, fix, saved) \
    KeyDef { #name, section, &SettingsBlock::name, 0, 0, nofile, nokey, kind, len, fix, saved }

// Load and both saves walk this table in order. N_RECMODE and RECMODE both fill RECMODE, so on
// load the later RECMODE row overwrites what N_RECMODE gave, and a save writes the field's one
// value under both keys; N_RECFTP and RECFTP behave the same way.
const KeyDef kKeys[] = {
    INT_KEY(BCODE, kInit, 0, 0, Fixup::None, Saved::Yes),
    TEXT_KEY(BNAME, kInit, "kavor", "0", TextDefault::Literal, kSiteName, Fixup::None, Saved::Yes),
    INT_KEY(VIEW, kInit, 4, 0, Fixup::None, Saved::Yes),
    INT_KEY(VIEWSUB, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(FRAMERATE, kInit, 10, 0, Fixup::None, Saved::Yes),
    INT_KEY(RDFPS, kInit, 3, 0, Fixup::ZeroToOne, Saved::Yes),
    INT_KEY(RESOLUTION, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(QUALITY, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(CTLVIEW, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY_F("N_RECMODE", RECMODE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY_F("N_RECFTP", RECFTP, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(N_MBSEC, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(N_MASEC, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(N_MSENSPER, kInit, 15, 0, Fixup::None, Saved::Yes),
    INT_KEY(FTPPORT, kInit, 21, 0, Fixup::None, Saved::Yes),
    INT_KEY(FTPTIMEOUT, kInit, 5, 0, Fixup::None, Saved::Yes),
    INT_KEY(FTPMAXUSER, kInit, 10, 0, Fixup::None, Saved::Yes),
    TEXT_KEY(FTPCAMUSER, kInit, CConfig::kBuiltinFtpCameraUser, CConfig::kBuiltinFtpCameraUser, TextDefault::Literal,
             kMid, Fixup::None, Saved::No),
    TEXT_KEY(SMTPSVR, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    INT_KEY(POPEBL, kMail, 0, 0, Fixup::None, Saved::Yes),
    TEXT_KEY(POPSVR, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(USERID, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(PSW, kMail, "", "", TextDefault::Literal, kShort, Fixup::Protected, Saved::Yes),
    TEXT_KEY(MAILFROM, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(MAILTO1, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(MAILTO2, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(MAILTO3, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    TEXT_KEY(SUBJECT, kMail, "", "", TextDefault::Literal, kShort, Fixup::None, Saved::Yes),
    INT_KEY(LIMTIMENA, kMail, 1, 1, Fixup::None, Saved::Yes),
    INT_KEY(LIMTIM, kMail, 600, 600, Fixup::None, Saved::Yes),
    INT_KEY(LIMCNTENA, kMail, 1, 1, Fixup::None, Saved::Yes),
    INT_KEY(LIMCNT, kMail, 10, 10, Fixup::None, Saved::Yes),
    INT_KEY(PICRESIZE, kMail, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(PICPER, kMail, 100, 100, Fixup::PicturePercent, Saved::Yes),
    INT_KEY(POLING, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(POLINGTIME, kInit, 300, 0, Fixup::PollInterval, Saved::Yes),
    INT_KEY(TIMEOUT, kInit, 200, 0, Fixup::TimeoutRange, Saved::Yes),
    INT_KEY(RETRY, kInit, 2, 0, Fixup::RetryRange, Saved::Yes),
    INT_KEY(AUTOCONNECT, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(DCPURATE, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(DHDDRATE, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(RECMODE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(RECFTP, kInit, 0, 0, Fixup::None, Saved::Yes),
    TEXT_KEY(HOMED, kInit, "", "", TextDefault::AppDir, kLong, Fixup::None, Saved::Yes),
    TEXT_KEY(HOMED2, kInit, "", "", TextDefault::Literal, kLong, Fixup::None, Saved::Yes),
    TEXT_KEY(HOMED3, kInit, "", "", TextDefault::Literal, kLong, Fixup::None, Saved::Yes),
    TEXT_KEY(MIRRORD, kInit, "", "", TextDefault::Literal, kLong, Fixup::None, Saved::Yes),
    TEXT_KEY(MIRRORD2, kInit, "", "", TextDefault::Literal, kLong, Fixup::None, Saved::Yes),
    TEXT_KEY(MIRRORD3, kInit, "", "", TextDefault::Literal, kLong, Fixup::None, Saved::Yes),
    INT_KEY(LIMITD, kInit, 30, 0, Fixup::None, Saved::Yes),
    INT_KEY(LIMITS, kInit, 90, 0, Fixup::None, Saved::Yes),
    INT_KEY(JPEGQUA, kInit, 30, 0, Fixup::ZeroTo100, Saved::Yes),
    INT_KEY(ARECMODE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(AFRAMERATE, kInit, 10, 0, Fixup::None, Saved::Yes),
    INT_KEY(MFS, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(MBEFORESEC, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(MAFTERSEC, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(SENS, kInit, 15, 0, Fixup::None, Saved::Yes),
    INT_KEY(INTIME, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(WDOG, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(WDOGTIME, kInit, 60, 0, Fixup::ZeroTo60, Saved::Yes),
    TEXT_KEY(WDOGMSG, kInit, "", "", TextDefault::Literal, kMid, Fixup::LineBreaks, Saved::Yes),
    INT_KEY(WDOGMODE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(WDOGNOTIFY, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(RECLOG, kInit, 0, 0, Fixup::None, Saved::No),
    INT_KEY(SCROLLVIEW, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(SCROLLVIEWTIME, kInit, 3, 3, Fixup::None, Saved::Yes),
    INT_KEY(SNTPC, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(SNTPS, kInit, 0, 0, Fixup::None, Saved::Yes),
    TEXT_KEY(SNTPSERVERADR, kInit, "", "", TextDefault::TimeServer, kMid, Fixup::EmptyToServer, Saved::Yes),
    INT_KEY(SNTPWAIT, kInit, 1, 0, Fixup::SntpDays, Saved::Yes),
    INT_KEY(EVFLAG, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(FSSAVE, kInit, 1, 0, Fixup::None, Saved::Yes),
    INT_KEY(FSFPS, kInit, 3, 0, Fixup::None, Saved::Yes),
    INT_KEY(FSSPER, kInit, 45, 0, Fixup::None, Saved::Yes),
    INT_KEY(MANAGE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(MPIXEL, kInit, 100, 0, Fixup::ZeroTo100, Saved::Yes),
    INT_KEY(SCSIZE, kInit, 0, 0, Fixup::None, Saved::Yes),
    INT_KEY(LSMONTH, kInit, 3, 3, Fixup::None, Saved::Yes),
    INT_KEY(PSPEED, kInit, 1, 0, Fixup::ZeroToOne, Saved::Yes),
    INT_KEY(PSPEEDL, kInit, 1, 0, Fixup::ZeroToOne, Saved::Yes),
    INT_KEY(PSPEEDH, kInit, 11, 0, Fixup::ZeroTo11, Saved::Yes),
    INT_KEY(PJPGSIZE, kInit, 640, 0, Fixup::Always640, Saved::Yes),
    TEXT_KEY(NOWDIR, kInit, "", "", TextDefault::AppDir, kLong, Fixup::None, Saved::NowDirOnly),
    TEXT_KEY(MU, kInit, "", "", TextDefault::CameraUser, kMid, Fixup::EmptyToUser, Saved::No),
    TEXT_KEY(MP, kInit, "", "", TextDefault::Literal, kMid, Fixup::Protected, Saved::No),
    INT_KEY(DISPRECTIM, kInit, 0, 0, Fixup::None, Saved::Yes),
};

#undef INT_KEY
#undef INT_KEY_F
#undef TEXT_KEY

// The protected form of a password is longer than the password; read it whole.
constexpr size_t kProtectedReadBuffer = 4096;

// Protected values that could not be opened (another key, damaged), by key: a save
// writes them back as they were read while their field stays empty.
std::mutex g_unopenedMutex;
std::map<std::string, std::string> g_unopened;

// Records the stored form read for key; an empty one removes the entry, which is how a successful
// open or a new password ends the hold.
void KeepUnopened(const char* key, std::string stored) {
    std::lock_guard lock(g_unopenedMutex);
    if (stored.empty()) g_unopened.erase(key);
    else g_unopened[key] = std::move(stored);
}

// Returns a copy under the lock, empty when nothing is held for the key, so callers treat empty as
// nothing kept.
std::string Unopened(const char* key) {
    std::lock_guard lock(g_unopenedMutex);
    auto it = g_unopened.find(key);
    return it == g_unopened.end() ? std::string() : it->second;
}

// Applies an integer Fixup to a value read from an existing file. Worked: PollInterval turns 0 or
// -5 into 300 and 70000 into 65535; TimeoutRange turns 5 into 10; ZeroTo100 keeps 250, since only
// 0 changes; Always640 ignores the value.
int FixInt(Fixup fixup, int value) {
    switch (fixup) {
        case Fixup::ZeroToOne: return value == 0 ? 1 : value;
        case Fixup::SntpDays: return std::clamp(value, kSntpWaitMin, kSntpWaitMax);
        case Fixup::ZeroTo100: return value == 0 ? 100 : value;
        case Fixup::ZeroTo60: return value == 0 ? 60 : value;
        case Fixup::ZeroTo11: return value == 0 ? 11 : value;
        case Fixup::Always640: return 640;
        case Fixup::PollInterval: return value < 1 ? 300 : std::min(value, 65535);
        case Fixup::RetryRange: return std::clamp(value, 0, 60);
        case Fixup::TimeoutRange: return std::clamp(value, 10, 60000);
        case Fixup::PicturePercent: return std::clamp(value, kMinPicturePercent, kMaxPicturePercent);
        default: return value;
    }
}

// The file holds each line break as two tabs. Two tabs become CR LF again; a tab alone
// (a file written otherwise) is a line break too, and the character after it stays.
// Neither CR, LF nor a tab can be the second byte of a double-byte character.
std::string RestoreLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Worked: "a\t\tb\tc" becomes "a\r\nb\r\nc". A tab that was already inside the text when it
    // was saved is left as is by TabsForLineBreaks, so it reads back as a line break.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t') {
            out += text[i];
            continue;
        }
        out += "\r\n";
        // Skipping the second tab makes a pair one break; a lone tab at the very end still yields
        // CR LF.
        if (i + 1 < text.size() && text[i + 1] == '\t') ++i;
    }
    return out;
}

// CR LF, a CR alone and an LF alone are each one line break: two tabs.
std::string TabsForLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Worked: "a\r\nb\rc\n" becomes "a\t\tb\t\tc\t\t".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            out += text[i];
            continue;
        }
        out += "\t\t";
        // CR LF is consumed together, so it becomes one pair of tabs and not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// The AppDir, TimeServer and CameraUser kinds take their text from code; only Literal uses the
// row's own text.
std::string TextDefaultValue(TextDefault kind, const char* literal) {
    switch (kind) {
        case TextDefault::AppDir: return CConfig::GetAppDir();
        case TextDefault::TimeServer: return CConfig::kBuiltinTimeServer;
        case TextDefault::CameraUser: return CConfig::kBuiltinCameraUser;
        default: return literal;
    }
}

// Reads a text row from an existing file. A missing key gives noKeyText, not the no-file default,
// so HOMED is the program folder with no file but empty when the file lacks the key. Only
// EmptyToServer and EmptyToUser fall back to the no-file default, and they do it for a blank value
// too.
std::string ReadText(const Profile& ini, const KeyDef& def) {
    if (def.fixup == Fixup::Protected) {
        // The protected form is read with a fixed size of 4096; the row's maxChars limit is
        // applied only to the opened text.
        std::string stored = ini.GetString(def.section, def.key, def.noKeyText, kProtectedReadBuffer);
        auto clear = Secret::Unprotect(stored);
        // An unopenable value leaves the field empty but is held by key, so the next Save does not
        // replace it with nothing.
        if (!clear) {
            if (theLog.Exists()) theLog->Write(StrFormat("CConfig: %s could not be read", def.key));
            KeepUnopened(def.key, std::move(stored));
            return {};
        }
        // Opened: any value held earlier for this key is dropped.
        KeepUnopened(def.key, {});
        return TextCodec::Truncate(*clear, def.maxChars);
    }
    std::string value = ini.GetString(def.section, def.key, def.noKeyText, def.maxChars + 1);
    switch (def.fixup) {
        case Fixup::EmptyToServer:
        case Fixup::EmptyToUser:
            if (value.empty()) value = TextDefaultValue(def.noFileTextKind, def.noFileText);
            break;
        case Fixup::LineBreaks: value = RestoreLineBreaks(value); break;
        default: break;
    }
    return value;
}

// Writes one row's g_Settings value into the loaded file. It also returns true when a protected
// value is skipped, because that line then keeps its old content.
bool WriteKey(Profile& ini, const KeyDef& def) {
    if (auto intField = std::get_if<int SettingsBlock::*>(&def.field)) {
        int value = g_Settings.*(*intField);
        // PJPGSIZE is always saved as 640, whatever the field holds.
        if (def.fixup == Fixup::Always640) value = 640;
        return ini.SetInt(def.section, def.key, value);
    }
    std::string value = g_Settings.*(std::get<std::string SettingsBlock::*>(def.field));
    if (def.fixup == Fixup::LineBreaks) value = TabsForLineBreaks(value);
    if (def.fixup == Fixup::Protected) {
        // An empty field over a value that could not be opened writes the stored form back
        // unchanged, so a wrong key or damage does not erase the password.
        if (value.empty()) {
            if (std::string unopened = Unopened(def.key); !unopened.empty()) return ini.SetString(def.section, def.key, unopened);
        }
        auto stored = Secret::Protect(value);
        if (!stored) {
            // Never in the clear: the line keeps what it held.
            if (theLog.Exists()) theLog->Write(StrFormat("CConfig: %s could not be protected; not saved", def.key));
            return true;
        }
        value = *stored;
        KeepUnopened(def.key, {});  // a new password replaces the one that could not be opened
    }
    // A value that cannot stand on one line (CR, LF, NUL) is not written.
    return ini.SetString(def.section, def.key, value);
}

// MP is never saved from memory, but a value that the file holds in the clear is
// rewritten there in the protected form.
void ProtectClearValue(Profile& ini, const char* section, const char* key) {
    // Looks at the file, not at g_Settings: only a non-empty value that Secret does not recognise
    // as protected is replaced, and if Protect fails the clear value stays.
    const std::optional<std::string> stored = ini.Find(section, key);
    if (!stored || stored->empty() || Secret::IsProtected(*stored)) return;
    if (const std::optional<std::string> value = Secret::Protect(*stored)) ini.SetString(section, key, *value);
}

}  // namespace

// The program folder's file-system path, turned into text through TextCodec.
std::string CConfig::GetAppDir() { return TextCodec::FromFsName(ProgramDir::FsPath()); }

// Kavorn.ini in the program folder, as a file-system path.
std::string CConfig::SettingsPath() { return ProgramDir::FsJoin("Kavorn.ini"); }

// Rebuilds g_Settings from scratch. Clearing it and g_unopened first means nothing from an earlier
// load survives, and the held protected values reflect this file alone.
void CConfig::Load() {
    g_Settings.Clear();
    {
        std::lock_guard lock(g_unopenedMutex);
        g_unopened.clear();
    }
    // Window and event-mail state has no table row; it starts from these fixed values on every
    // load.
    g_Settings.g_nCtlBarWidth = 244;
    g_Settings.g_bToolBarShown = 1;
    g_Settings.g_bFullScreen = 0;
    const int newCameraDefaults[5] = {0, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) g_Settings.g_NewNetCameraDefaults[i] = newCameraDefaults[i];
    g_Settings.g_EventMailLastTime = 0;
    g_Settings.g_EventMailCount = 0;

    const Profile ini = Profile::Load(SettingsPath());
    for (const KeyDef& def : kKeys) {
        if (auto intField = std::get_if<int SettingsBlock::*>(&def.field)) {
            // With no file, noFileInt is used as it is; with a file, the value or noKeyInt for a
            // missing key passes through FixInt.
            g_Settings.*(*intField) = ini.Exists() ? FixInt(def.fixup, ini.GetInt(def.section, def.key, def.noKeyInt)) : def.noFileInt;
        } else {
            auto textField = std::get<std::string SettingsBlock::*>(def.field);
            // With no file the no-file text default is used; otherwise ReadText applies the no-key
            // default and the row's text Fixup.
            g_Settings.*textField = ini.Exists() ? ReadText(ini, def) : TextDefaultValue(def.noFileTextKind, def.noFileText);
        }
    }
    // A file without a playback folder (that of an older installation) starts in the
    // recording home, or the program folder when it names none, as a fresh start does;
    // the first save keeps it there.
    if (ini.Exists() && g_Settings.NOWDIR.empty())
        g_Settings.NOWDIR = !g_Settings.HOMED.empty() ? g_Settings.HOMED : GetAppDir();
    // View state is reset after the rows, so no table row can set these fields.
    g_Settings.g_nScrollPage = 0;
    g_Settings.g_bPresetDlgOpen = 0;
    g_Settings.g_nSelectedCamera = 1;
    g_Settings.g_nCurrentView = 0;
    // Published last, once every field, the NOWDIR fallback included, is final.
    PublishSettings();
}

namespace {

// Reloads the file so that rows of other Saved kinds, and keys outside the table, are written back
// as the file held them; only rows of the requested kind are overwritten.
bool SaveKeys(Saved which) {
    Profile ini = Profile::Load(CConfig::SettingsPath());
    for (const KeyDef& def : kKeys) {
        // The playback folder shown since start-up is kept by the first save that finds
        // the file without one; a NOWDIR already there changes only with the folder.
        const bool firstNowDir = which == Saved::Yes && def.saved == Saved::NowDirOnly &&
                                 !g_Settings.NOWDIR.empty() && !ini.Find(def.section, def.key);
        if (def.saved == which || firstNowDir) WriteKey(ini, def);
    }
    // Only a full save rewrites a clear MP in protected form; SaveNowDir leaves that line alone.
    if (which == Saved::Yes) ProtectClearValue(ini, kInit, "MP");
    if (ini.Save()) {
        // Tells SaveFailures the file was written, so that a later failure is told again.
        SaveFailures::Saved(ini.Path());
        return true;
    }
    // errno is read straight after the failed Save, before any other call can change it.
    const std::string reason = ErrorText(errno);
    SaveFailures::Failed(ini.Path(), reason, "CConfig: Kavorn.ini cannot be written; settings not saved",
                         CConfig::SaveFailedText());
    return false;
}

}  // namespace

// Writes the rows marked Yes, plus NOWDIR when the file has none yet.
bool CConfig::Save() { return SaveKeys(Saved::Yes); }

// Writes only NOWDIR, leaving every other line as the file holds it.
bool CConfig::SaveNowDir() { return SaveKeys(Saved::NowDirOnly); }

std::string CConfig::SaveFailedText() { return Mb("設定の保存に失敗しました。"); }

// Runs Save through SaveFailures::ForCallersBox so that the caller shows the box itself; the
// failure detail it returns is put after SaveFailedText.
std::optional<std::string> CConfig::SaveForCommand() {
    const std::optional<std::string> failure = SaveFailures::ForCallersBox([this] { return Save(); });
    if (!failure) return std::nullopt;
    return SaveFailedText() + *failure;
}

// Checks the program folder once; when it is not writable, the same detail naming the path and the
// reason goes both into the log and into the returned box text.
std::optional<std::string> CConfig::AppDirTrouble() {
    const std::optional<FolderError> trouble = CheckFolderWritable(ProgramDir::FsPath());
    if (!trouble) return std::nullopt;
    const std::string detail = FailureDetail(trouble->path, ErrorText(trouble->error));
    if (theLog.Exists()) theLog->Write("CConfig: the program folder cannot be written; settings and data files are not saved" + detail);
    return Mb("プログラムフォルダに書き込めないため、設定とデータファイルを保存できません。") + detail;
}
