#include "events/ProgramLine.h"

#include "platform/ProgramDir.h"
#include "platform/Spawn.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::size_t kPartLimit = ProgramLine::kPartLimit;

std::size_t NextCharacter(std::string_view line, std::size_t i) {
    return i + (TextCodec::IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1);
}

// The blanks after the first character, in order, and the last path separator ('/' or
// '\\' as a character of its own), found in one walk over the line.
struct LineMarks {
    std::vector<std::size_t> blanks;
    std::size_t lastSeparator = std::string_view::npos;
};

LineMarks MarksOf(std::string_view line) {
    LineMarks marks;
    for (std::size_t i = 0; i < line.size(); i = NextCharacter(line, i)) {
        if (line[i] == '/' || line[i] == '\\') marks.lastSeparator = i;
        if (line[i] == ' ' && i > 0) marks.blanks.push_back(i);
    }
    return marks;
}

std::size_t PlainPathLength(std::string_view line, const LineMarks& marks) {
    for (std::size_t blank : marks.blanks) {
        const bool separatorFollows = marks.lastSeparator != std::string_view::npos && marks.lastSeparator > blank;
        if (blank + 1 == line.size() || !separatorFollows) return blank;
    }
    return line.size();
}

// The path ends before the blank at pathEnd (or with the line); the parameters follow it.
ProgramLine SplitAt(std::string_view line, std::size_t pathEnd) {
    ProgramLine out;
    out.path = TextCodec::Truncate(line.substr(0, pathEnd), kPartLimit);
    if (pathEnd + 1 < line.size()) out.parameters = TextCodec::Truncate(line.substr(pathEnd + 1), kPartLimit);
    return out;
}

}  // namespace

std::size_t ProgramPathLength(std::string_view line) { return PlainPathLength(line, MarksOf(line)); }

std::size_t ProgramPathLength(std::string_view line, const std::function<bool(const std::string& path)>& isProgram) {
    // Only parts as long as a stored line are asked about, so that a longer line costs
    // one walk and at most one question per blank of its first kLineLimit bytes.
    const LineMarks marks = MarksOf(line);
    if (line.size() <= ProgramLine::kLineLimit && isProgram(std::string(line))) return line.size();
    for (auto it = marks.blanks.rbegin(); it != marks.blanks.rend(); ++it)
        if (*it <= ProgramLine::kLineLimit && isProgram(std::string(line.substr(0, *it)))) return *it;
    return PlainPathLength(line, marks);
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
