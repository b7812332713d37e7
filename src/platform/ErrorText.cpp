/*
 * strerrordesc_np gives a fixed description independent of locale with no shared buffer; unknown
 * codes print as "error N".
 */
#include "platform/ErrorText.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <cstring>

std::string ErrorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? std::string(text) : StrFormat("error %d", error);
}

std::string FailureDetail(const std::string& fsPath, std::string_view reason) {
    return " [" + TextCodec::FromFsName(fsPath) + "] " + std::string(reason);
}
