#include "events/ProgramLine.h"

#include "platform/ProgramDir.h"
#include "platform/Spawn.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::size_t kPartLimit = ProgramLine::kPartLimit;

bool SeparatorFollows(std::string_view line, std::size_t from) {
    return TextCodec::FindChar(line, '/', from) != std::string_view::npos ||
           TextCodec::FindChar(line, '\\', from) != std::string_view::npos;
}

std::size_t NextCharacter(std::string_view line, std::size_t i) {
    return i + (TextCodec::IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1);
}

// Positions of the blanks after the first character, in order.
std::vector<std::size_t> Blanks(std::string_view line) {
    std::vector<std::size_t> blanks;
    for (std::size_t i = line.empty() ? 0 : NextCharacter(line, 0); i < line.size(); i = NextCharacter(line, i))
        if (line[i] == ' ') blanks.push_back(i);
    return blanks;
}

// The path ends before the blank at pathEnd (or with the line); the parameters follow it.
ProgramLine SplitAt(std::string_view line, std::size_t pathEnd) {
    ProgramLine out;
    out.path = TextCodec::Truncate(line.substr(0, pathEnd), kPartLimit);
    if (pathEnd + 1 < line.size()) out.parameters = TextCodec::Truncate(line.substr(pathEnd + 1), kPartLimit);
    return out;
}

}  // namespace

std::size_t ProgramPathLength(std::string_view line) {
    for (std::size_t blank : Blanks(line))
        if (blank + 1 == line.size() || !SeparatorFollows(line, blank + 1)) return blank;
    return line.size();
}

std::size_t ProgramPathLength(std::string_view line, const std::function<bool(const std::string& path)>& isProgram) {
    if (isProgram(std::string(line))) return line.size();
    const std::vector<std::size_t> blanks = Blanks(line);
    for (auto it = blanks.rbegin(); it != blanks.rend(); ++it)
        if (isProgram(std::string(line.substr(0, *it)))) return *it;
    return ProgramPathLength(line);
}

ProgramLine SplitProgramLine(std::string_view line) { return SplitAt(line, ProgramPathLength(line)); }

ProgramLine SplitProgramLine(std::string_view line, const std::function<bool(const std::string& path)>& isProgram) {
    return SplitAt(line, ProgramPathLength(line, isProgram));
}

bool IsStartableProgram(const std::string& path) {
    return !Spawn::FindProgram(TextCodec::ToFsName(path), ProgramDir::FsPath()).empty();
}

std::vector<std::string> SplitArguments(std::string_view parameters) {
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (TextCodec::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < parameters.size()) {
            current.append(parameters.substr(i, 2));
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) out.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) out.push_back(std::move(current));
    return out;
}

std::vector<std::string> ExpandArguments(const KEYWORDINFO& info, std::string_view parameters) {
    std::vector<std::string> out = SplitArguments(parameters);
    for (std::string& argument : out) argument = ExpandMailText(info, argument);
    return out;
}
