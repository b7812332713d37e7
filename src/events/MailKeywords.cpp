/*
 * Copies a mail or event text into at most outSize - 1 bytes. %IP, %DSC and %CAM are replaced with
 * the event's particulars, and %DATE and %TIME with the local clock. A '%' that starts none of
 * these is copied as it is.
 */
#include "events/MailKeywords.h"

#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

namespace {

enum class Keyword { IP, DSC, CAM, DATE, TIME };

struct KeywordEntry {
    std::string_view letters;
    Keyword keyword;
};

// Searched in this order.
constexpr KeywordEntry kKeywords[] = {
    {"IP", Keyword::IP}, {"DSC", Keyword::DSC}, {"CAM", Keyword::CAM}, {"DATE", Keyword::DATE}, {"TIME", Keyword::TIME},
};

std::string Replacement(const KEYWORDINFO& info, Keyword keyword) {
    switch (keyword) {
    case Keyword::IP: return info.address;
    case Keyword::DSC: return info.cameraName;
    case Keyword::CAM: return info.cameraText;
    case Keyword::DATE: {
        const LocalTime t = Clock::Current().LocalNow();
        // Each %DATE and %TIME reads the clock again, so two keywords in one text can fall on
        // different seconds.
        return StrFormat("%02d/%02d/%02d", t.year, t.month, t.day);
    }
    case Keyword::TIME: {
        const LocalTime t = Clock::Current().LocalNow();
        return StrFormat("%02d:%02d:%02d", t.hour, t.minute, t.second);
    }
    }
    return {};
}

}  // namespace

std::string ExpandMailText(const KEYWORDINFO& info, std::string_view text, std::size_t outSize) {
    std::string out;
    // outSize 0 gives an empty result. Otherwise limit keeps one byte of outSize unused.
    if (outSize == 0) return out;
    const std::size_t limit = outSize - 1;
    std::size_t i = 0;
    while (i < text.size() && out.size() < limit) {
        if (text[i] == '%') {
            const std::string_view rest = text.substr(i + 1);
            const KeywordEntry* found = nullptr;
            for (const KeywordEntry& entry : kKeywords) {
                // Keywords match by prefix in kKeywords order, so %DSCX becomes the camera name
                // followed by X.
                if (rest.starts_with(entry.letters)) {
                    found = &entry;
                    break;
                }
            }
            if (found) {
                const std::string value = Replacement(info, found->keyword);
                // A value that does not fit ends the whole expansion. With outSize 10 and 6 bytes
                // already out, an 8-byte time is dropped and nothing after it is copied.
                if (out.size() + value.size() >= outSize) break;
                out += value;
                i += 1 + found->letters.size();
                continue;
            }
        }
        // One character: a lead byte and its trail byte go together or not at all.
        std::size_t length = 1;
        // A lead byte that is the last byte of the text is copied alone.
        if (TextCodec::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) length = 2;
        if (out.size() + length > limit) break;
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}
