#pragma once
// Initialisation-file reading and writing with the semantics of the Windows profile
// functions, on CP932 text: sections and keys compared without case, values trimmed
// and unquoted, the first of duplicate keys wins, each written key replaced in place
// (new keys at the end of their section, new sections at the end of the file), every
// other line kept as it was. Saved whole through a temporary file and a rename.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Profile {
public:
    // Reads the file at a file-system path; a missing or unreadable file gives an
    // empty profile whose Exists() is false.
    static Profile Load(const std::string& fsPath);

    bool Exists() const { return m_exists; }
    // The file is there but could not be read; Save() then refuses to replace it.
    bool Unreadable() const { return m_unreadable; }
    const std::string& Path() const { return m_path; }

    // The value of a key, or nullopt when the section or key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // As the profile string function with a buffer of bufferSize bytes: at most
    // bufferSize - 1 bytes, cut on a character boundary; def when the key is absent.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def, std::size_t bufferSize) const;

    // As the profile integer function: def when absent or empty, otherwise the leading
    // decimal number (0 when there is none), saturated to the int range.
    int GetInt(std::string_view section, std::string_view key, int def) const;

    // Writes one key in place. Refused (false) when the value holds CR, LF or NUL, or
    // the section or key is empty or holds characters that would break the line.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    bool SetInt(std::string_view section, std::string_view key, int value);

    // Writes the whole file (CR LF line ends); false when it could not be written, with
    // errno telling why (for an unreadable file, why it could not be read).
    bool Save() const;

    std::string Contents() const;

private:
    struct Line {
        std::string text;  // the line as in the file, without its line end
    };

    // Index of the section's header line, or -1.
    int FindSection(std::string_view section) const;
    // Index of the key's line inside the section starting at header, or -1.
    int FindKey(int header, std::string_view key) const;

    std::string m_path;
    bool m_exists = false;
    bool m_unreadable = false;
    int m_loadError = 0;  // errno of a file that could not be read
    std::vector<Line> m_lines;
};
