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

std::string ToFsName(std::string_view cp932) {
    Converter& c = FromCp932();
    std::string out;
    if (c.Valid() && c.Run(cp932, out, [](std::string&, char*&, size_t&) { return false; })) return out;
    return std::string(cp932);
}

std::string FromFsName(std::string_view utf8) {
    auto converted = Utf8ToCp932(utf8);
    return converted ? *converted : std::string(utf8);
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
