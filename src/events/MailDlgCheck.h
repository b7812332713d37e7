#pragma once
// The checks of the mail settings dialog without its window: each field in its fixed
// order, stored into the settings block (section MAIL) as soon as it has passed.

#include "app/Settings.h"

#include <cstddef>
#include <optional>
#include <string>

// Longest text of a mail setting, in CP932 bytes; the settings file reads the same.
inline constexpr std::size_t kMaxMailText = 127;

// What the controls hold. Texts are CP932 (nullopt when CP932 cannot hold what was
// typed); the interval and count as typed.
struct MailDlgInput {
    std::optional<std::string> smtpServer, popServer, user, password, sender, recipients[3], subject;
    bool usePop = false, limitTime = false, limitCount = false, resizePicture = false;
    std::string interval, count;
    int pictureIndex = 0;  // "100" (0) to "10" (9)
};

enum class MailDlgField {
    SmtpServer, PopServer, User, Password, Sender, Recipient1, Recipient2, Recipient3, Subject, Interval, Count
};

struct MailRefusal {
    MailDlgField field;
    std::string message;  // CP932
};

// nullopt when every field passed; the fields before a refusal stay stored.
std::optional<MailRefusal> SaveMailDlg(const MailDlgInput& in, SettingsBlock& s);

// The range of PICPER that the picture-size list holds is kMinPicturePercent to
// kMaxPicturePercent (app/Settings.h), which the settings file is read into.

// The picture-size item of PICPER (100 - PICPER) / 10, with PICPER clamped to 10..100
// first, so a hand-edited 55 shows "60"; and PICPER of an item.
int PicturePercentIndex(int picper);
int PicturePercentOf(int index);
