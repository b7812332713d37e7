/*
 * Maps a client's virtual paths onto the file system below the real home directory of an account.
 * Normalize turns backslashes into slashes and collapses runs of slashes, copying the second byte
 * of each lead-byte pair untouched. Resolve walks the components from the real home: it matches
 * each name ignoring case with FindEntry and resolves every step again with realpath, so a link
 * leading out of home ends the walk as Outside. Names that do not exist are gathered, and their
 * would-be path is returned as Missing. VirtualOf goes the other way, from a file system path to a
 * lower-cased virtual path.
 */
#include "servers/FtpPath.h"

#include "platform/TextCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace FtpPath {

namespace {

std::string RealPath(const std::string& fsPath) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(fsPath.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// "/a" gives "/", "/a/b" gives "/a".
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Components of a normalised virtual path, trimmed of their outer dots ("..": kept).
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = TextCodec::FindChar(path, '/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(at, slash - at);
        at = slash + 1;
        if (part != "..") {
            const std::size_t first = part.find_first_not_of('.');
            part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of('.') - first + 1);
        }
        if (!part.empty()) parts.push_back(std::move(part));
    }
    return parts;
}

// The entry of dir named name ignoring case: the exact name when it exists, else the
// first match in name order.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& name) {
    const std::string fsName = TextCodec::ToFsName(name);
    struct stat st {};
    // lstat does not follow links, so an exact name wins even when it is a link. Otherwise the
    // lowest name in byte order among the case-insensitive matches is taken, so the choice does
    // not depend on readdir's order.
    if (::lstat(Join(dir, fsName).c_str(), &st) == 0) return fsName;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (TextCodec::EqualsNoCase(TextCodec::FromFsName(entry), name) && (!best || entry < *best)) best = entry;
    }
    ::closedir(d);
    return best;
}

std::string LowerAscii(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The byte after a lead byte is skipped, so it is never lowered as if it were ASCII.
        if (TextCodec::IsLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            text[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::string Normalize(std::string_view virtualPath) {
    std::string out;
    out.reserve(virtualPath.size());
    for (std::size_t i = 0; i < virtualPath.size(); ++i) {
        const auto c = static_cast<unsigned char>(virtualPath[i]);
        // A lead byte at the very end has no partner and is copied as a single byte below.
        if (TextCodec::IsLeadByte(c) && i + 1 < virtualPath.size()) {
            out += virtualPath[i];
            out += virtualPath[++i];
            continue;
        }
        const char ch = c == '\\' ? '/' : static_cast<char>(c);
        if (ch == '/' && !out.empty() && out.back() == '/') continue;
        out += ch;
    }
    return out;
}

std::string RealHome(std::string_view homeDir) {
    if (homeDir.empty()) return {};
    const std::string real = RealPath(TextCodec::ToFsName(homeDir));
    struct stat st {};
    return !real.empty() && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? real : std::string();
}

// The prefix must end at a slash or at the path's end: "/home/a" contains "/home/a/x" and itself,
// but not "/home/ab".
bool IsInside(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path.front() == '/';
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

Resolved Resolve(std::string_view homeDir, std::string_view currentDir, std::string_view path) {
    const std::string home = RealHome(homeDir);
    Resolved r;
    const std::string normal = Normalize(path);
    const std::string full = !normal.empty() && normal.front() == '/' ? normal : Normalize(std::string(currentDir) + "/" + normal);
    if (home.empty()) {
        r.outcome = Resolved::Outcome::Missing;
        return r;
    }
    std::string cur = home;
    std::string entry = home;
    std::vector<std::string> missing;  // names below cur that do not exist
    for (const std::string& part : Components(full)) {
        // ".." first cancels a missing name. Otherwise it climbs from cur, and at home it is
        // Outside. After a climb, entry equals cur.
        if (part == "..") {
            if (!missing.empty()) {
                missing.pop_back();
            } else if (cur == home) {
                return {Resolved::Outcome::Outside, {}, {}, false};
            } else {
                cur = Parent(cur);
                entry = cur;
            }
            continue;
        }
        // Below a missing name nothing exists, so the names are not looked up.
        if (!missing.empty()) {
            missing.push_back(TextCodec::ToFsName(part));
            continue;
        }
        const std::optional<std::string> name = FindEntry(cur, part);
        if (!name) {
            missing.push_back(TextCodec::ToFsName(part));
            continue;
        }
        const std::string candidate = Join(cur, *name);
        const std::string real = RealPath(candidate);
        // A broken link or a target outside home ends the walk. cur takes the target, while entry
        // keeps the link's own path.
        if (real.empty() || !IsInside(home, real)) return {Resolved::Outcome::Outside, {}, {}, false};
        cur = real;
        entry = candidate;
    }
    // Example: with home /srv/h, an existing pics and a missing new.jpg, "/pics/new.jpg" gives
    // /srv/h/pics/new.jpg.
    if (!missing.empty()) {
        r.outcome = Resolved::Outcome::Missing;
        r.fsPath = cur;
        for (const std::string& name : missing) r.fsPath = Join(r.fsPath, name);
        return r;
    }
    struct stat st {};
    r.outcome = Resolved::Outcome::Found;
    r.fsPath = cur;
    r.entryPath = entry;
    r.isDir = ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return r;
}

// "/" is returned when there is no home, when the path is outside home or when it is home itself.
// For ASCII names, home /srv/h and path /srv/h/Pics/A.JPG give "/pics/a.jpg".
std::string VirtualOf(std::string_view homeDir, const std::string& fsPath) {
    const std::string home = RealHome(homeDir);
    if (home.empty() || !IsInside(home, fsPath) || fsPath.size() == home.size()) return "/";
    std::string below = fsPath.substr(home == "/" ? 0 : home.size());
    while (below.size() > 1 && below.back() == '/') below.pop_back();
    return LowerAscii(TextCodec::FromFsName(below));
}

}  // namespace FtpPath
