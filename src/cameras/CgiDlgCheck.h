#pragma once
// The nine fields that the camera-model dialogs show and edit, and the check of the
// edit dialog's OK: every field must be text the code page can hold, a path must hold
// no control byte, since paths go into request lines, and the name and the stream path
// must be given.

#include <array>
#include <optional>
#include <string>

class CCgi;

struct CgiDlgData {
    // Field indexes, in the order of the dialogs.
    enum Field { kName, kStream, kUp, kDown, kLeft, kRight, kHome, kZoomIn, kZoomOut, kFieldCount };

    std::array<std::string, kFieldCount> fields;  // CP932

    // The model's name, stream path and its up, down, left, right, home and zoom paths;
    // the small-step paths are not among them.
    static CgiDlgData FromModel(const CCgi& model);
    // Gives the model the nine fields; its small-step paths stay as they are.
    void ApplyTo(CCgi& model) const;

    // The label of a field ("カメラ名称", "Get Stream Data", "UP", ...), UTF-8.
    static const char* Label(int field);
};

struct CgiDlgCheckResult {
    bool ok = false;
    CgiDlgData data;
    std::string message;  // CP932, the refusal of the first failing field
    int field = -1;       // that field
};

// typed holds the fields as typed, nullopt where CP932 cannot hold the text.
CgiDlgCheckResult CheckCgiDlg(const std::array<std::optional<std::string>, CgiDlgData::kFieldCount>& typed);
