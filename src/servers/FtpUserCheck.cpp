/*
 * Checks the account dialog's fields in a fixed order and returns the first refusal with its
 * field, or the accepted folders in their stored form. MakeFtpUserFolders then makes those folders
 * once the account is stored.
 */
#include "servers/FtpUserCheck.h"

#include "app/OptionDlgCheck.h"
#include "cameras/CameraName.h"
#include "platform/TextCodec.h"

namespace {

// Turns the UTF-8 literal into CP932 with Mb; the folder fields stay empty.
FtpUserCheckResult Refuse(const char* utf8, FtpUserDlgField field) { return {false, Mb(utf8), field, {}, {}}; }

}  // namespace

std::string DuplicateUserText() { return Mb("設定されたユーザはすでに存在します。"); }

FtpUserCheckResult CheckFtpUserDlg(const FtpUserDlgInput& in, const std::vector<CUser>& users, int editedIndex) {
    if (!in.name || in.name->empty() || !IsSafeCameraName(*in.name))
        return Refuse("ユーザ名を正しく入力してください。", FtpUserDlgField::Name);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Every account but the edited one is compared without case, so renaming an account to
        // another case of its own name passes.
        if (static_cast<int>(i) != editedIndex && TextCodec::EqualsNoCase(users[i].name, *in.name))
            return {false, DuplicateUserText(), FtpUserDlgField::Name, {}, {}};
    }
    if (!in.password || in.password->empty()) return Refuse("パスワードを入力してください。", FtpUserDlgField::Password);
    // A missing home field, or one that RecordingFolderText rejects, leaves nullopt and is
    // refused.
    const std::optional<std::string> home = in.homeDir ? RecordingFolderText(*in.homeDir) : std::nullopt;
    if (!home) return Refuse("ホームディレクトリを正しく入力してください。", FtpUserDlgField::HomeDir);
    std::optional<std::string> mirror = in.mirrorDir;
    // An empty mirror stays empty and is accepted; a non-empty one must pass RecordingFolderText.
    if (mirror && !mirror->empty()) mirror = RecordingFolderText(*mirror);
    if (!mirror) return Refuse("ミラーディレクトリを正しく入力してください。", FtpUserDlgField::MirrorDir);
    return {true, {}, FtpUserDlgField::None, *home, *mirror};
}

std::optional<std::string> MakeFtpUserFolders(const CUser& user) {
    // A failure with home returns before mirror is tried.
    if (!user.homeDir.empty() && !MakeRecordingFolder(user.homeDir)) return Mb("ホームディレクトリを作成できませんでした。");
    if (!user.mirrorDir.empty() && !MakeRecordingFolder(user.mirrorDir)) return Mb("ミラーディレクトリを作成できませんでした。");
    return std::nullopt;
}
