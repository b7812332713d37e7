/*
 * Keeps an INI file as its list of lines, so saving writes back everything it did not touch,
 * comments and order included. Load splits on LF and drops one trailing CR from each line. Lookups
 * find the first header whose name matches under TextCodec::EqualsNoCase, then the first matching
 * key among the lines before the next header. SetString edits or inserts one line, and Save joins
 * the lines with CRLF and writes them through AtomicFile::Replace.
 */
#include "platform/Profile.h"

#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The section name of a header line "[name]", or nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    auto close = line.find(']');
    // A header with no closing bracket still counts: "[abc" names abc.
    if (close == std::string_view::npos) return Trim(line.substr(1));
    return Trim(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> ParseKey(std::string_view line) {
    std::string_view t = Trim(line);
    // Lines starting with ';' are comments and lines starting with '[' are headers; neither is a
    // key.
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    KeyValue kv{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
    // Matching quotes around a value are removed: key="a b" gives a b, while a lone quote stays.
    if (kv.value.size() >= 2 && (kv.value.front() == '"' || kv.value.front() == '\'') && kv.value.back() == kv.value.front())
        kv.value = kv.value.substr(1, kv.value.size() - 2);
    return kv;
}

// The explicit length 3 puts the NUL into the set instead of ending the literal there.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

Profile Profile::Load(const std::string& fsPath) {
    Profile p;
    p.m_path = fsPath;
    std::string data;
    if (!AtomicFile::ReadAll(fsPath, data)) {
        p.m_loadError = errno;
        // Marks a file that exists but cannot be read; a missing file leaves this false, so Save
        // may create it.
        p.m_unreadable = ::access(fsPath.c_str(), F_OK) == 0;
        return p;
    }
    p.m_exists = true;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        // A last line without a newline is kept; data ending in "\n" adds no empty line, because
        // the loop stops when start reaches the size.
        std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.m_lines.push_back({std::move(line)});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return p;
}

int Profile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto name = SectionName(m_lines[i].text);
        if (name && TextCodec::EqualsNoCase(*name, section)) return static_cast<int>(i);
    }
    return -1;
}

int Profile::FindKey(int header, std::string_view key) const {
    // The search begins after the header and stops at the next section.
    for (size_t i = static_cast<size_t>(header) + 1; i < m_lines.size(); ++i) {
        if (SectionName(m_lines[i].text)) break;
        auto kv = ParseKey(m_lines[i].text);
        if (kv && TextCodec::EqualsNoCase(kv->key, key)) return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> Profile::Find(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int line = FindKey(header, key);
    if (line < 0) return std::nullopt;
    // FindKey matched this line through ParseKey, so parsing it again cannot fail.
    return std::string(ParseKey(m_lines[static_cast<size_t>(line)].text)->value);
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view def, std::size_t bufferSize) const {
    // bufferSize counts a terminator as a C buffer would: 0 gives an empty string, and 10 gives at
    // most 9 bytes.
    if (bufferSize == 0) return {};
    auto value = Find(section, key);
    return TextCodec::Truncate(value ? std::string_view(*value) : def, bufferSize - 1);
}

int Profile::GetInt(std::string_view section, std::string_view key, int def) const {
    auto value = Find(section, key);
    if (!value || value->empty()) return def;
    std::string_view s = *value;
    bool negative = false;
    size_t i = 0;
    // Parsed like atoi: an optional sign, then leading digits, and the rest is ignored. "12abc"
    // gives 12 and "abc" gives 0, not def.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        // The clamp to INT_MAX+1 stops long digit runs from overflowing. Negated, that value is
        // exactly INT_MIN; positive, it is clamped to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return static_cast<int>(n);
}

bool Profile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    // Refuses what would not read back as the same entry: a ']' would end the header early, and an
    // '=' in the key would split it.
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return false;
    std::string text = std::string(key) + "=" + std::string(value);
    int header = FindSection(section);
    if (header < 0) {
        // A blank line separates the new section from the text before it.
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) m_lines.push_back({""});
        m_lines.push_back({"[" + std::string(section) + "]"});
        m_lines.push_back({std::move(text)});
        return true;
    }
    int line = FindKey(header, key);
    if (line >= 0) {
        m_lines[static_cast<size_t>(line)].text = std::move(text);
        return true;
    }
    // After the last non-blank line of the section.
    size_t insert = static_cast<size_t>(header) + 1;
    for (size_t i = insert; i < m_lines.size(); ++i) {
        if (SectionName(m_lines[i].text)) break;
        // Inserting after the last non-blank line keeps the new key above any blank lines that
        // separate sections.
        if (!Trim(m_lines[i].text).empty()) insert = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), Line{std::move(text)});
    return true;
}

bool Profile::SetInt(std::string_view section, std::string_view key, int value) {
    return SetString(section, key, std::to_string(value));
}

std::string Profile::Contents() const {
    std::string out;
    for (const auto& line : m_lines) {
        out += line.text;
        // Every line gets CRLF, the last one included.
        out += "\r\n";
    }
    return out;
}

bool Profile::Save() const {
    // An existing file that could not be read is never overwritten with the lines held in memory;
    // the load's errno is returned.
    if (m_unreadable) {
        errno = m_loadError;
        return false;
    }
    return AtomicFile::Replace(m_path, Contents(), 0600);
}
