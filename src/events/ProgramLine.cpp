#include "events/ProgramLine.h"

#include "platform/TextCodec.h"

namespace {

bool SeparatorFollows(std::string_view line, std::size_t from) {
    return TextCodec::FindChar(line, '/', from) != std::string_view::npos ||
           TextCodec::FindChar(line, '\\', from) != std::string_view::npos;
}

struct SplitPoints {
    std::size_t pathEnd;
    std::size_t paramStart;
};

SplitPoints FindSplit(std::string_view line) {
    std::size_t pathEnd = line.size();
    std::size_t paramStart = line.size();
    auto next = [&](std::size_t i) { return i + (TextCodec::IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1); };
    // Blanks after the first character decide.
    for (std::size_t i = line.empty() ? 0 : next(0); i < line.size(); i = next(i)) {
        if (line[i] != ' ') continue;
        if (i + 1 == line.size()) {
            pathEnd = i;
            break;
        }
        if (SeparatorFollows(line, i + 1)) continue;
        pathEnd = i;
        paramStart = i + 1;
        break;
    }
    return {pathEnd, paramStart};
}

}  // namespace

ProgramLine SplitProgramLine(std::string_view line) {
    const SplitPoints at = FindSplit(line);
    ProgramLine out;
    out.path = TextCodec::Truncate(line.substr(0, at.pathEnd), ProgramLine::kPartLimit);
    if (at.paramStart < line.size())
        out.parameters = TextCodec::Truncate(line.substr(at.paramStart), ProgramLine::kPartLimit);
    return out;
}

std::size_t ProgramPathLength(std::string_view line) { return FindSplit(line).pathEnd; }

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
