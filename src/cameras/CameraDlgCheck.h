#pragma once
// The checks that the network camera dialog's OK runs, in their fixed order, without
// the window: from what the controls hold to the dialog's fields, or to the first
// failing check's message.

#include "cameras/CameraDlgData.h"
#include "cameras/ScheduleRows.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct SettingsBlock;

// What the dialog's controls hold when OK is pressed.
struct CameraDlgInput {
    // Texts in CP932; nullopt when CP932 cannot hold what was typed.
    std::optional<std::string> name, user, password, homeDir, mirrorDir;
    std::string address;  // dotted text of the address control, empty fields left empty
    // Number fields as typed.
    std::string port, displayRate, recordRate, preSeconds, postSeconds, sensitivity;
    int modelSelection = -1;  // -1 when no model is selected
    int screenSelection = 0;
    int recordRadio = -1;     // 0 none, 1 continuous, 2 motion, -1 none selected
    bool flip = false;
    bool eventAction = false;
    bool scheduleCheck = false;
    std::vector<ScheduleRow> scheduleRows;
};

// The control that a refusal points at.
enum class CameraDlgField {
    None, Address, Name, Port, DisplayRate, RecordRate, PreSeconds, PostSeconds, Sensitivity, User, Password, HomeDir, MirrorDir
};

struct CameraDlgCheckResult {
    bool ok = false;
    CameraDlgData data;    // the fields after a passed OK
    std::string message;   // CP932; empty when the operator cancelled a question
    // The refusal of a field that holds no integer: the class library's own box
    // (application title, warning icon); other refusals have the window title and
    // the error icon.
    bool libraryMessage = false;
    CameraDlgField field = CameraDlgField::None;
};

// The class library's text for a number field that holds no integer.
std::string NotAnIntegerText();
// The refusal of an address with an empty field.
std::string AddressText();

// Steps that the network and the analog camera dialog's checks share. A refusal names
// the control and its message; an empty message when the operator cancelled a question.
struct DialogRefusal {
    CameraDlgField field = CameraDlgField::None;
    std::string message;  // CP932
    bool libraryMessage = false;
};

// The exchange of number fields, in their order: each text into its field, or the
// refusal of the first one that holds no integer.
struct DialogNumberField {
    const std::string& text;
    int& field;
    CameraDlgField control;
};
std::optional<DialogRefusal> ExchangeNumbers(std::initializer_list<DialogNumberField> numbers);

// The camera name: not empty, at most 36 bytes, and one that cannot leave the
// recording folders; nullopt (CP932 cannot hold it) is invalid.
std::optional<DialogRefusal> CheckCameraName(const std::optional<std::string>& name);

// Pre-event seconds 0..10, post-event seconds 0..10, sensitivity 1..100.
std::optional<DialogRefusal> CheckMotionFields(int preSeconds, int postSeconds, int sensitivity);

// The home and then the mirror directory against the roots HOMED.. and MIRRORD..; a
// directory CP932 cannot hold (nullopt) is invalid.
std::optional<DialogRefusal> CheckRecordingDirectories(const std::optional<std::string>& homeDir,
                                                       const std::optional<std::string>& mirrorDir,
                                                       const std::string& cameraName, const SettingsBlock& roots,
                                                       const std::function<bool(const std::string& question)>& ask);

// Runs the checks. fields are the dialog's fields before OK (what the caller gave);
// roots gives HOMED.. and MIRRORD..; ask shows a question with OK and Cancel and
// tells whether OK was chosen.
CameraDlgCheckResult CheckCameraDlg(const CameraDlgInput& input, const CameraDlgData& fields, const SettingsBlock& roots,
                                    const std::function<bool(const std::string& question)>& ask);
