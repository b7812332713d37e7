#pragma once
// The settings of one event kind, as kept in evdata.dat: whether it runs and which
// actions it takes.

#include "platform/Archive.h"

#include <string>

class CEventData {
public:
    static constexpr int kReserved = 5;

    virtual ~CEventData() = default;

    // All 22 fields in order; no field depends on the version.
    void Serialize(CArchive& ar);

    bool operator==(const CEventData&) const = default;

    int kind = 0;           // event kind 0..4, the key of the record
    int enabled = 0;        // 1: the event runs its actions
    int showOnScreen = 0;   // 1: a row in the event window
    int writeLog = 0;       // 1: a line in the event log
    std::string message;    // row and log text, with %-keywords
    int scope = 0;          // 0: every camera; 1: only cameras whose event flag is on
    std::string popupText;  // empty: no popup
    std::string programLine;  // program path with optional parameters; empty: none
    std::string mailText;   // mail body; empty: no mail
    int attachPicture = 0;  // 1: the motion picture goes with the mail (kind 2)
    std::string soundFile;  // wave file played when beep is 0
    int beep = 0;           // 1: a beep instead of the file
    int reservedInt[kReserved] = {};
    std::string reservedText[kReserved];
};
