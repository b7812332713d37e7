/*
 * Maps the dialog's nine fields to CCgi members through a table of member pointers, so FromModel
 * and ApplyTo copy by index. CheckCgiDlg walks the typed fields in dialog order and stops at the
 * first refusal, recording its field index and message.
 */
#include "cameras/CgiDlgCheck.h"

#include "cameras/Cgi.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace {

// The model's string of each dialog field.
std::string CCgi::* const kMembers[CgiDlgData::kFieldCount] = {
    &CCgi::name,     &CCgi::streamPath, &CCgi::upPath,     &CCgi::downPath,    &CCgi::leftPath,
    &CCgi::rightPath, &CCgi::homePath,  &CCgi::zoomInPath, &CCgi::zoomOutPath,
};

// Indexed like kMembers and the Field enum; Label returns "" for an index outside
// 0..kFieldCount-1.
const char* const kLabels[CgiDlgData::kFieldCount] = {"カメラ名称", "Get Stream Data", "UP",      "DOWN",     "LEFT",
                                                      "RIGHT",      "HOME",            "ZOOM UP", "ZOOM DOWN"};

bool HoldsControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

}  // namespace

CgiDlgData CgiDlgData::FromModel(const CCgi& model) {
    CgiDlgData data;
    for (int i = 0; i < kFieldCount; ++i) data.fields[static_cast<std::size_t>(i)] = model.*kMembers[i];
    return data;
}

void CgiDlgData::ApplyTo(CCgi& model) const {
    for (int i = 0; i < kFieldCount; ++i) model.*kMembers[i] = fields[static_cast<std::size_t>(i)];
}

const char* CgiDlgData::Label(int field) { return field >= 0 && field < kFieldCount ? kLabels[field] : ""; }

CgiDlgCheckResult CheckCgiDlg(const std::array<std::optional<std::string>, CgiDlgData::kFieldCount>& typed) {
    CgiDlgCheckResult result;
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) {
        const std::optional<std::string>& text = typed[static_cast<std::size_t>(i)];
        // A field that CP932 could not hold fails, whichever field it is; control bytes are
        // refused in every field but the name.
        if (!text || (i != CgiDlgData::kName && HoldsControlByte(*text))) {
            result.field = i;
            result.message = Mb(CgiDlgData::Label(i)) + Mb("に使用できない文字が含まれています。");
            return result;
        }
        // A model is chosen by its name and connects by its stream path.
        if (text->empty() && (i == CgiDlgData::kName || i == CgiDlgData::kStream)) {
            result.field = i;
            result.message = Mb(CgiDlgData::Label(i)) + Mb("を入力してください。");
            return result;
        }
        // Fields are copied only once they pass, so after a refusal the later fields of data stay
        // empty; data counts only when ok is set.
        result.data.fields[static_cast<std::size_t>(i)] = *text;
    }
    result.ok = true;
    return result;
}
