#pragma once
// What the FTP account dialog's OK checks, in order, without the window: the name
// (it names the account's recording files, so it must be one that cannot leave their
// folders), that no other account has it, that there is a password, and the home and
// the optional mirror folder, taken as the option dialog takes recording folders. The
// checks make nothing: the folders are made once the account is stored.

#include "servers/User.h"

#include <optional>
#include <string>
#include <vector>

// What the dialog's fields hold; nullopt when CP932 cannot hold what was typed.
struct FtpUserDlgInput {
    std::optional<std::string> name, password, homeDir, mirrorDir;
};

enum class FtpUserDlgField { None, Name, Password, HomeDir, MirrorDir };

struct FtpUserCheckResult {
    bool ok = false;
    std::string message;  // CP932; the error box's text when refused
    FtpUserDlgField field = FtpUserDlgField::None;
    std::string homeDir, mirrorDir;  // accepted: the folders in their stored form
};

// editedIndex: the account being edited in users, -1 for a new one.
FtpUserCheckResult CheckFtpUserDlg(const FtpUserDlgInput& input, const std::vector<CUser>& users, int editedIndex);

// Makes the stored account's folders that are missing, home first; the error box's
// text (CP932) naming the first that cannot be made, nullopt when both are there.
std::optional<std::string> MakeFtpUserFolders(const CUser& user);

// The text of the duplicate-name refusal.
std::string DuplicateUserText();
