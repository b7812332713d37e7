#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// One converter per thread and direction; iconv_t is not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in; on an invalid or unconvertible sequence calls onBad(out, in, left)
    // which may skip input and return true to go on, or false to fail.
    template <class OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buffer[1024];
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                if (!onBad(out, src, left)) return false;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buffer;
        size_t room = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& ToCp932() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& FromCp932() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& Utf16ToCp932() {
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

namespace TextCodec {

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    Converter& c = ToCp932();
    if (!c.Valid()) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (!c.Run(utf8, out, [](std::string&, char*&, size_t&) { return false; })) return std::nullopt;
    return out;
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
    Converter& c = ToCp932();
    std::string out;
    out.reserve(utf8.size());
    if (!c.Valid()) return out;
    c.Run(utf8, out, [](std::string& o, char*& src, size_t& left) {
        o += '?';
        // The whole sequence that the lead byte announces, as far as its continuation
        // bytes go; a stray byte alone.
        const auto lead = static_cast<unsigned char>(*src);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t skip = 1;
        while (skip < length && skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        src += skip;
        left -= skip;
        return true;
    });
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    Converter& c = FromCp932();
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    if (!c.Valid()) return out;
    c.Run(cp932, out, [](std::string& o, char*& src, size_t& left) {
        o += "\xEF\xBF\xBD";
        // Skip a whole double-byte character when the lead byte starts one.
        size_t skip = (left >= 2 && IsLeadByte(static_cast<unsigned char>(*src))) ? 2 : 1;
        src += skip;
        left -= skip;
        return true;
    });
    return out;
}

std::string Utf16LeToCp932(std::string_view utf16le) {
    Converter& c = Utf16ToCp932();
    std::string out;
    out.reserve(utf16le.size());
    if (!c.Valid()) return out;
    c.Run(utf16le, out, [](std::string& o, char*& src, size_t& left) {
        o += '?';
        // One unit, or both units of a surrogate pair, or an odd last byte.
        size_t skip = left >= 2 ? 2 : left;
        auto unit = [&](size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(src[at]) | (static_cast<unsigned char>(src[at + 1]) << 8));
        };
        if (left >= 4 && unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF) skip = 4;
        src += skip;
        left -= skip;
        return true;
    });
    return out;
}

std::size_t SafeCutLength(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s.size();
    std::size_t i = 0;
    while (i < maxBytes) {
        std::size_t step = (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

std::string Truncate(std::string_view s, std::size_t maxBytes) { return std::string(s.substr(0, SafeCutLength(s, maxBytes))); }

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned ca = static_cast<unsigned char>(a[i]);
        unsigned cb = static_cast<unsigned char>(b[j]);
        unsigned va, vb;
        if (IsLeadByte(static_cast<unsigned char>(ca)) && i + 1 < a.size()) {
            va = (ca << 8) | static_cast<unsigned char>(a[i + 1]);
            i += 2;
        } else {
            va = FoldAscii(static_cast<unsigned char>(ca));
            i += 1;
        }
        if (IsLeadByte(static_cast<unsigned char>(cb)) && j + 1 < b.size()) {
            vb = (cb << 8) | static_cast<unsigned char>(b[j + 1]);
            j += 2;
        } else {
            vb = FoldAscii(static_cast<unsigned char>(cb));
            j += 1;
        }
        if (va != vb) return va < vb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::size_t FindChar(std::string_view s, char c, std::size_t from) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (i >= from && s[i] == c) return i;
        i += (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    return std::string_view::npos;
}

std::size_t FindLastChar(std::string_view s, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == c) found = i;
        i += (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    return found;
}

// File-system bytes that CP932 text cannot carry as characters (a name that is no
// UTF-8, or a character without an exact CP932 form) travel as user-defined
// characters of lead byte F0, one per byte 0x80-0xFF, so that a name read from the
// file system and written back is the same bytes.
namespace {

constexpr unsigned char kEscapeLead = 0xF0;
constexpr int kEscapeLowTrails = 0x7F - 0x40;  // trails 0x40-0x7E, then from 0x80

int EscapedByte(unsigned char lead, unsigned char trail) {
    if (lead != kEscapeLead) return -1;
    if (trail >= 0x40 && trail <= 0x7E) return 0x80 + (trail - 0x40);
    if (trail >= 0x80 && trail < 0x80 + (0x80 - kEscapeLowTrails)) return 0x80 + kEscapeLowTrails + (trail - 0x80);
    return -1;
}

void AppendEscape(std::string& out, unsigned char byte) {
    const int k = byte - 0x80;
    out += static_cast<char>(kEscapeLead);
    out += static_cast<char>(k < kEscapeLowTrails ? 0x40 + k : 0x80 + (k - kEscapeLowTrails));
}

bool HasEscape(std::string_view cp932) {
    for (std::size_t i = 0; i + 1 < cp932.size();) {
        const auto lead = static_cast<unsigned char>(cp932[i]);
        if (!IsLeadByte(lead)) {
            ++i;
            continue;
        }
        if (EscapedByte(lead, static_cast<unsigned char>(cp932[i + 1])) >= 0) return true;
        i += 2;
    }
    return false;
}

// CP932 of utf8 when it converts there and back to the same bytes without an escape.
std::optional<std::string> ExactCp932(std::string_view utf8) {
    auto converted = Utf8ToCp932(utf8);
    if (!converted || HasEscape(*converted)) return std::nullopt;
    std::string back;
    if (!FromCp932().Run(*converted, back, [](std::string&, char*&, size_t&) { return false; }) || back != utf8)
        return std::nullopt;
    return converted;
}

// Length of the well-formed UTF-8 sequence at the start of s, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    const std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    return n;
}

// The file-system name of cp932 into out; false when a run of it did not convert (it
// is then carried over as its bytes).
bool ConvertFsName(std::string_view cp932, std::string& out) {
    bool whole = true;
    std::size_t runStart = 0;
    auto flushRun = [&](std::size_t end) {
        const std::string_view run = cp932.substr(runStart, end - runStart);
        std::string converted;
        Converter& c = FromCp932();
        if (c.Valid() && c.Run(run, converted, [](std::string&, char*&, size_t&) { return false; })) {
            out += converted;
        } else {
            out += run;
            whole = false;
        }
    };
    for (std::size_t i = 0; i < cp932.size();) {
        const auto lead = static_cast<unsigned char>(cp932[i]);
        if (!IsLeadByte(lead) || i + 1 >= cp932.size()) {
            ++i;
            continue;
        }
        const int byte = EscapedByte(lead, static_cast<unsigned char>(cp932[i + 1]));
        if (byte >= 0) {
            flushRun(i);
            out += static_cast<char>(byte);
            runStart = i + 2;
        }
        i += 2;
    }
    flushRun(cp932.size());
    return whole;
}

}  // namespace

std::string ToFsName(std::string_view cp932) {
    std::string out;
    ConvertFsName(cp932, out);
    return out;
}

bool ConvertsToFsName(std::string_view cp932) {
    std::string out;
    return ConvertFsName(cp932, out);
}

std::string FromFsName(std::string_view name) {
    if (auto whole = ExactCp932(name)) return *whole;
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(name.substr(i));
        if (n > 0) {
            if (auto character = ExactCp932(name.substr(i, n))) {
                out += *character;
                i += n;
                continue;
            }
        }
        AppendEscape(out, c);  // and the bytes of the sequence after it, one by one
        ++i;
    }
    return out;
}

}  // namespace TextCodec

std::string Mb(std::string_view utf8) {
    auto converted = TextCodec::Utf8ToCp932(utf8);
    if (!converted) {
        std::fprintf(stderr, "Mb: literal not representable in CP932: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return *converted;
}
