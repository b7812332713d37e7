#pragma once
// The %-keywords of event texts (event-window rows, log lines, popups, program
// arguments, mail bodies): %IP, %DSC, %CAM, %DATE and %TIME.

#include <cstddef>
#include <string>
#include <string_view>

// The camera of an event, as the keywords see it.
struct KEYWORDINFO {
    std::string address;     // %IP
    std::string cameraName;  // %DSC
    std::string cameraText;  // %CAM
};

// Size of the buffer an expanded text is built in: at most 1023 bytes of text.
inline constexpr std::size_t kExpandBufferSize = 1024;

// The text with every keyword replaced, in at most outSize - 1 bytes. A '%' that
// starts no keyword stays as written; a keyword's letters match even when more
// letters follow (%DSCX is the name and an X). When a replacement would fill the
// buffer, the expansion ends before it. %DATE ("2024/05/07") and %TIME ("09:05:03")
// read the local clock at each occurrence. Double-byte characters are never cut.
std::string ExpandMailText(const KEYWORDINFO& info, std::string_view text, std::size_t outSize = kExpandBufferSize);
