/*
 * Holds the network camera dialog's OK checks and the steps it shares with the analog dialog. Each
 * step returns nullopt to go on, or a DialogRefusal that names the control and the message.
 * CheckCameraDlg works on a copy of the caller's fields and fills it as checks pass. It returns
 * the copy only when all of them pass, and otherwise turns the first refusal into its result.
 * Messages are built from source texts with Mb.
 */
#include "cameras/CameraDlgCheck.h"

#include "app/Settings.h"
#include "app/Share.h"
#include "cameras/CameraName.h"
#include "platform/DialogNumbers.h"
#include "platform/Socket.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

static_assert(CameraDlgData::kMaxRecordRate == 1000, "the message for a rate too high names 1000");

namespace {

// Refusals built here use the window-title box; only ExchangeNumbers sets libraryMessage.
DialogRefusal Refuse(CameraDlgField field, std::string message) { return DialogRefusal{field, std::move(message), false}; }

CameraDlgCheckResult Refused(CameraDlgField field, std::string message) {
    CameraDlgCheckResult r;
    r.field = field;
    r.message = std::move(message);
    return r;
}

// Carries libraryMessage through, so that a non-integer field shows the class library's own box.
CameraDlgCheckResult Refused(const DialogRefusal& refusal) {
    CameraDlgCheckResult r;
    r.field = refusal.field;
    r.message = refusal.message;
    r.libraryMessage = refusal.libraryMessage;
    return r;
}

struct DirectoryTexts {
    const char* tooLong;
    const char* notUnderRoot;
    const char* invalid;
};

// Each tooLong text holds one %s, which CheckDirectory replaces with the camera name.
const DirectoryTexts kHomeTexts = {
    "ホームディレクトリのパスが長すぎます。（ディレクトリパス＋ファイル名（%s_200x0102_03.mjp）を512文字以内で設定してください）",
    "ホームディレクトリのパスをルート ホームディレクトリより下の階層に設定してください。\n"
    "ルート ホームディレクトリより下でない場合、保存日数等の管理がされませんがよろしいですか？",
    "ホームディレクトリのパスが無効です。"};
const DirectoryTexts kMirrorTexts = {
    "ミラーディレクトリのパスが長すぎます。（ディレクトリパス＋ファイル名（%s_200x0102_03.mjp）を512文字以内で設定してください）",
    "ミラーディレクトリのパスをルート ミラーディレクトリより下の階層に設定してください。\n"
    "ルート ミラーディレクトリより下でない場合、保存日数等の管理がされませんがよろしいですか？",
    "ミラーディレクトリのパスが無効です。"};

// The directory check of one recording directory: nullopt to go on, else the refusal.
std::optional<DialogRefusal> CheckDirectory(const std::optional<std::string>& dir, const std::string& name,
                                            const std::string& root1, const std::string& root2, const std::string& root3,
                                            const DirectoryTexts& texts, CameraDlgField field,
                                            const std::function<bool(const std::string&)>& ask) {
    // nullopt means CP932 could not hold the typed path, and that counts as an invalid directory.
    if (!dir) return Refuse(field, Mb(texts.invalid));
    switch (CheckRecordingDir(root1, root2, root3, *dir, name)) {
        case kRecDirOk: return std::nullopt;
        case kRecDirTooLong: {
            // For a camera named Gate, the placeholder becomes Gate, so the message shows the file
            // name pattern with that camera's name.
            std::string text = Mb(texts.tooLong);
            const std::string marker = "%s";
            text.replace(text.find(marker), marker.size(), name);
            return Refuse(field, std::move(text));
        }
        case kRecDirNotUnderRoot:
            // A directory outside the roots passes only when ask exists and returns true. Cancel,
            // or no ask at all, gives an empty message, which callers read as a cancelled
            // question.
            if (ask && ask(Mb(texts.notUnderRoot))) return std::nullopt;
            return Refuse(field, {});
        default: return Refuse(field, Mb(texts.invalid));
    }
}

}  // namespace

std::string NotAnIntegerText() { return Mb("整数を入力してください。"); }

std::string AddressText() { return Mb("IPアドレスが不正です。"); }

// Parses in list order and writes each value straight into its field. With port "80" and display
// rate "x", port becomes 80 and the refusal names DisplayRate.
std::optional<DialogRefusal> ExchangeNumbers(std::initializer_list<DialogNumberField> numbers) {
    for (const DialogNumberField& n : numbers) {
        const std::optional<int> value = ParseDialogInt(n.text);
        if (!value) return DialogRefusal{n.control, NotAnIntegerText(), true};
        n.field = *value;
    }
    return std::nullopt;
}

std::optional<DialogRefusal> CheckCameraName(const std::optional<std::string>& name) {
    // An empty name is tested before the length so that it gets its own message; nullopt falls
    // through to the next test and is refused there.
    if (name && name->empty()) return Refuse(CameraDlgField::Name, Mb("名称を入力してください。"));
    // A name CP932 cannot hold is no valid name either.
    if (!name || name->size() > CameraDlgData::kMaxName) return Refuse(CameraDlgField::Name, Mb("名称が不正です。（0～36文字）"));
    // Nor is one that would leave the recording folders.
    if (!IsSafeCameraName(*name))
        return Refuse(CameraDlgField::Name, Mb("名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）"));
    return std::nullopt;
}

std::optional<DialogRefusal> CheckMotionFields(int preSeconds, int postSeconds, int sensitivity) {
    // Both ends are inclusive, so 0 and kMaxEventSeconds pass.
    if (preSeconds < 0 || preSeconds > CameraDlgData::kMaxEventSeconds)
        return Refuse(CameraDlgField::PreSeconds, Mb("動体検知時の保存開始時間が不正です。(0 ～ 10 秒)"));
    if (postSeconds < 0 || postSeconds > CameraDlgData::kMaxEventSeconds)
        return Refuse(CameraDlgField::PostSeconds, Mb("動体検知時の保存終了時間が不正です。(0 ～ 10 秒)"));
    // A sensitivity of 0 fails, while 1 and 100 pass.
    if (sensitivity < 1 || sensitivity > 100)
        return Refuse(CameraDlgField::Sensitivity, Mb("感度が不正です。(1 ～ 100 %)"));
    return std::nullopt;
}

std::optional<DialogRefusal> CheckRecordingDirectories(const std::optional<std::string>& homeDir,
                                                       const std::optional<std::string>& mirrorDir,
                                                       const std::string& name, const SettingsBlock& roots,
                                                       const std::function<bool(const std::string&)>& ask) {
    // The mirror directory is checked only after the home directory passes. A refused home
    // directory therefore stops before any mirror question is asked.
    if (auto refused = CheckDirectory(homeDir, name, roots.HOMED, roots.HOMED2, roots.HOMED3, kHomeTexts,
                                      CameraDlgField::HomeDir, ask))
        return refused;
    return CheckDirectory(mirrorDir, name, roots.MIRRORD, roots.MIRRORD2, roots.MIRRORD3, kMirrorTexts,
                          CameraDlgField::MirrorDir, ask);
}

CameraDlgCheckResult CheckCameraDlg(const CameraDlgInput& in, const CameraDlgData& fields, const SettingsBlock& roots,
                                    const std::function<bool(const std::string&)>& ask) {
    CameraDlgData d = fields;

    // The address control's exchange comes first in the order of the fields: four
    // numbers, none of its fields left empty.
    IPv4Address address{};
    // The address is checked before the number exchange, so its refusal comes first even when
    // number fields are also wrong.
    if (!ParseIPv4(in.address.c_str(), address)) return Refused(CameraDlgField::Address, AddressText());

    // The exchange of the number fields, in the order of the fields.
    if (auto refused = ExchangeNumbers({
            {in.port, d.port, CameraDlgField::Port},
            {in.displayRate, d.displayRate, CameraDlgField::DisplayRate},
            {in.recordRate, d.recordRate, CameraDlgField::RecordRate},
            {in.preSeconds, d.preSeconds, CameraDlgField::PreSeconds},
            {in.postSeconds, d.postSeconds, CameraDlgField::PostSeconds},
            {in.sensitivity, d.sensitivity, CameraDlgField::Sensitivity},
        }))
        return Refused(*refused);
    d.address = in.address;

    if (auto refused = CheckCameraName(in.name)) return Refused(*refused);
    d.name = *in.name;

    // The selection is taken as given, -1 included when no model is selected.
    d.model = in.modelSelection;

    // Range checks run only after every number has parsed, so a non-integer refusal always comes
    // before a range refusal.
    if (d.port < 1 || d.port > 65535) return Refused(CameraDlgField::Port, Mb("ポート番号が不正です。（1～65535）"));
    // nullopt means CP932 could not hold the text; an empty user or password passes.
    if (!in.user || in.user->size() > CameraDlgData::kMaxUser)
        return Refused(CameraDlgField::User, Mb("ユーザ名が不正です。（0～36文字）"));
    d.user = *in.user;
    if (!in.password || in.password->size() > CameraDlgData::kMaxPassword)
        return Refused(CameraDlgField::Password, Mb("パスワードが不正です。（0～36文字）"));
    d.password = *in.password;
    // A display rate of 0 is refused here, though the analog dialog accepts it.
    if (d.displayRate < 1 || d.displayRate > 65535)
        return Refused(CameraDlgField::DisplayRate, Mb("表示フレームレートが不正です。（1～65535）"));
    if (d.recordRate < 1) return Refused(CameraDlgField::RecordRate, Mb("録画フレームレートが不正です。（1～）"));
    if (d.recordRate > CameraDlgData::kMaxRecordRate)
        return Refused(CameraDlgField::RecordRate, Mb("録画フレームレートが不正です。（1～1000）"));

    // A recordRadio of -1 keeps the record mode the caller's fields had.
    if (in.recordRadio >= 0 && in.recordRadio <= 2) d.recordMode = in.recordRadio;

    if (auto refused = CheckMotionFields(d.preSeconds, d.postSeconds, d.sensitivity)) return Refused(*refused);
    if (auto refused = CheckRecordingDirectories(in.homeDir, in.mirrorDir, d.name, roots, ask)) return Refused(*refused);
    // CheckDirectory refused nullopt paths, so both optionals hold values here.
    d.homeDir = *in.homeDir;
    d.mirrorDir = *in.mirrorDir;

    d.screen = in.screenSelection;
    d.flip = in.flip ? 1 : 0;
    d.eventAction = in.eventAction ? 1 : 0;
    d.schedule.enabled = in.scheduleCheck ? 1 : 0;
    StoreScheduleRows(in.scheduleRows, d.schedule);

    CameraDlgCheckResult ok;
    ok.ok = true;
    ok.data = std::move(d);
    return ok;
}
