#pragma once
// The SNTP dialog's store of its fields without the window: the checks in their fixed
// order, each value stored in the settings as it passes.

#include "app/Settings.h"

#include <optional>
#include <string>

// What the dialog's controls hold.
struct SntpDlgInput {
    bool sync = false;                  // check box 1039
    std::optional<std::string> server;  // edit 1063 in CP932; nullopt when CP932 cannot hold it
    std::string interval;               // edit 1064 as typed
};

// The control that a refusal points at.
enum class SntpDlgField { None, Server, Interval };

struct SntpDlgCheckResult {
    bool ok = false;
    std::string message;  // CP932, the first failing check's
    SntpDlgField field = SntpDlgField::None;
};

// SNTPC, then SNTPSERVERADR (required while SNTPC is on, at most 255 bytes), then
// SNTPWAIT (1 to 60 days). Values checked before a refusal stay stored.
SntpDlgCheckResult SaveSntpSettings(const SntpDlgInput& input, SettingsBlock& settings);

// The longest server name, in bytes; the interval range in days is kSntpWaitMin to
// kSntpWaitMax (app/Settings.h).
inline constexpr std::size_t kSntpServerMaxBytes = 255;
