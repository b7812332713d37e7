/*
 * Encodes bytes as Base64, either in one line or in CR LF lines, and turns CP932 text into
 * ISO-2022-JP. SjisToJis walks the text byte by byte and writes an escape sequence only where the
 * run changes between ASCII and JIS X 0208. Half-width kana go through KanaCode. Double-byte pairs
 * go through PairCode, which falls back to ExtensionCode and then to the geta mark.
 */
#include "events/MailEncoding.h"

#include "platform/TextCodec.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// JIS X 0208 codes of the half-width katakana 0xA1..0xDF.
constexpr std::uint16_t kHalfWidthKana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523,
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, 0x213C,
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F,
    0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F,
    0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D,
    0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F,
    0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, 0x256A,
    0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;
constexpr std::uint16_t kGeta = 0x222E;

bool IsHalfWidthKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The JIS code of a half-width kana, joined with the mark that follows it when the
// joined character exists; consumed tells whether the mark was taken.
std::uint16_t KanaCode(unsigned char kana, int next, bool& consumed) {
    // The caller's check limits kana to 0xA1..0xDF, so the index is 0..62, inside the 63 entries.
    const std::uint16_t code = kHalfWidthKana[kana - 0xA1];
    consumed = false;
    const bool voiceable = (kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE);
    // next is -1 past the end of the text and matches neither mark, so a final kana stands alone.
    if (next == kVoicedMark && (voiceable || kana == 0xB3)) {
        consumed = true;
        return kana == 0xB3 ? 0x2574 : static_cast<std::uint16_t>(code + 1);  // ヴ; ガ..ド, バ..ボ
    }
    if (next == kSemiVoicedMark && kana >= 0xCA && kana <= 0xCE) {
        consumed = true;
        return static_cast<std::uint16_t>(code + 2);  // パ..ポ
    }
    return code;
}

// Whether JIS X 0208 has a character at row and cell (1..94 each).
bool IsJisX0208Cell(unsigned row, unsigned cell) {
    struct Span {
        unsigned row, first, last;
    };
    static constexpr Span kRows1To8[] = {
        {1, 1, 94},  {2, 1, 14},  {2, 26, 33}, {2, 42, 48}, {2, 60, 74}, {2, 82, 89}, {2, 94, 94}, {3, 16, 25},
        {3, 33, 58}, {3, 65, 90}, {4, 1, 83},  {5, 1, 86},  {6, 1, 24},  {6, 33, 56}, {7, 1, 33},  {7, 49, 81},
        {8, 1, 32},
    };
    // Rows 16 to 83 are full, except that row 47 stops at cell 51. Row 84 stops at cell 6. Rows 9
    // to 15 and rows 85 and above match no span and are refused.
    if (cell < 1 || cell > 94) return false;
    if (row >= 16 && row <= 83) return row != 47 || cell <= 51;
    if (row == 84) return cell <= 6;
    for (const Span& s : kRows1To8)
        if (s.row == row && cell >= s.first && cell <= s.last) return true;
    return false;
}

// CP932's extension characters (NEC row 13, the IBM rows) that JIS X 0208 also has.
std::uint16_t ExtensionCode(unsigned char s1, unsigned char s2) {
    static constexpr struct {
        std::uint16_t cp932, jis;
    } kSame[] = {
        {0x8790, 0x2262}, {0x8791, 0x2261}, {0x8792, 0x2269}, {0x8795, 0x2265}, {0x8796, 0x225D}, {0x8797, 0x225C},
        {0x879A, 0x2268}, {0x879B, 0x2241}, {0x879C, 0x2240}, {0xEEF9, 0x224C}, {0xFA54, 0x224C}, {0xFA5B, 0x2268},
    };
    // A code missing from the list comes back as the geta mark.
    const auto code = static_cast<std::uint16_t>(s1 << 8 | s2);
    for (const auto& same : kSame)
        if (same.cp932 == code) return same.jis;
    return kGeta;
}

// The JIS X 0208 code of one double-byte character: the Shift-JIS arithmetic where it
// lands on a character of JIS X 0208, else the same character's code, else the geta mark.
std::uint16_t PairCode(unsigned char s1, unsigned char s2) {
    // Doubling the lead byte mod 256 puts both lead ranges on one row sequence. For 0x81 0x40, t
    // is 2, first is 33 and second is 33, giving 0x2121.
    const unsigned t = (2u * s1) % 256u;
    unsigned first, second;
    if (s2 < 0x9F) {
        first = t < 63 ? t + 31 : t - 97;
        // Trail bytes 0x80..0x9E subtract one more to close the gap left by 0x7F. A trail from
        // 0x9F starts the even row, so 0x81 0x9F gives 0x2221.
        second = s2 > 126 ? s2 - 32 : s2 - 31;
    } else {
        first = t < 63 ? t + 32 : t - 96;
        second = s2 - 126;
    }
    first %= 256u;
    second %= 256u;
    // A lead byte such as 0xFA has t 244 and first 147, outside 0x21..0x7E, so it goes to
    // ExtensionCode.
    if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E || !IsJisX0208Cell(first - 0x20, second - 0x20))
        return ExtensionCode(s1, s2);
    return static_cast<std::uint16_t>(first << 8 | second);
}

}  // namespace

std::string EncodeBase64(const std::uint8_t* data, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < length; i += 3) {
        const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // For the two bytes "Ma", the missing third byte counts as zero and the output is TWE=. A
    // single byte left over gets two '='.
    if (i < length) {
        const unsigned v = data[i] << 16 | (i + 1 < length ? data[i + 1] << 8 : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < length ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeBase64Str(std::string_view text) {
    return EncodeBase64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string EncodeBase64Lines(const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kLineBytes = 57;  // 76 characters
    std::string out;
    out.reserve((length + 2) / 3 * 4 + (length / kLineBytes + 1) * 2);
    // An empty input gives an empty string. Otherwise every line ends in CR LF, the last one
    // included.
    for (std::size_t at = 0; at < length; at += kLineBytes) {
        out += EncodeBase64(data + at, std::min(kLineBytes, length - at));
        out += "\r\n";
    }
    return out;
}

std::string SjisToJis(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    // twoByte tracks the set the reader is in, so a run of double-byte characters gets one ESC $ B
    // before it and one ESC ( B after it.
    bool twoByte = false;
    auto ascii = [&](char c) {
        if (twoByte) {
            out += "\x1B(B";
            twoByte = false;
        }
        out += c;
    };
    auto jis = [&](std::uint16_t code) {
        if (!twoByte) {
            out += "\x1B$B";
            twoByte = true;
        }
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The -1 at the end keeps the kana and pair checks from reading past the text.
        const int next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : -1;
        if (c < 0x80) {
            // No control byte but the line ends and the tab: an ESC would switch the
            // reader's character set.
            const bool control = (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
            ascii(control ? '?' : static_cast<char>(c));
        } else if (IsHalfWidthKana(c)) {
            bool consumed = false;
            jis(KanaCode(c, next, consumed));
            if (consumed) ++i;
        } else if (TextCodec::IsLeadByte(c) && next >= 0 && IsTrailByte(static_cast<unsigned char>(next))) {
            jis(PairCode(c, static_cast<unsigned char>(next)));
            ++i;
        } else {
            ascii('?');
        }
    }
    // The text always ends with the reader back in ASCII.
    if (twoByte) out += "\x1B(B";
    return out;
}
