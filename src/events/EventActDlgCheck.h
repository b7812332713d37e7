#pragma once
// The checks of the event action dialog's 設定 without its window, and how the event
// list takes an edited record into its working copy of all event settings.

#include "events/EventData.h"
#include "events/ProgramLine.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Longest text of an event setting, in CP932 bytes.
inline constexpr std::size_t kMaxEventText = 256;

// What the controls hold when 設定 is pressed. Texts are CP932 (nullopt when CP932
// cannot hold what was typed).
struct EventActInput {
    int enabledSelection = 0;  // 0 "無効", 1 "有効"
    bool showOnScreen = false;
    bool writeLog = false;
    std::optional<std::string> message;
    bool allCameras = true;  // "すべてのカメラに有効"
    std::optional<std::string> popupText, programLine, mailText;
    bool attachPicture = false;
    bool beep = true;  // "Beep音"
    std::optional<std::string> soundFile;
};

enum class EventActField { None, Message, Popup, Program, Mail, Sound };

struct EventActCheckResult {
    bool ok = false;
    CEventData data;  // the edited record after a passed check
    EventActField field = EventActField::None;
    std::string message;  // CP932
};

// Reads the controls into a copy of edited in the order of the dialog; kind is the
// event being edited (the picture goes with the mail of kind 2 only). isProgram is how
// the executor tells a program path (IsStartableProgram).
EventActCheckResult CheckEventActDlg(int kind, const EventActInput& in, const CEventData& edited,
                                     const std::function<bool(const std::string&)>& isProgram = IsStartableProgram);

// Copies the fields enabled to beep of edited into the first record of kind in
// working, or appends a new record of that kind with them.
void StoreEditedEvent(std::vector<CEventData>& working, int kind, const CEventData& edited);
