/*
 * Works out df-style use percentages and asks statvfs for a folder's size and available space.
 */
#include "video/recording/DiskSpace.h"

#include "platform/TextCodec.h"

#include <cerrno>
#include <filesystem>
#include <sys/statvfs.h>

int DiskUsePercent(const DiskFigures& f) {
    if (f.total == 0) return 0;
    // A free figure above the total counts as nothing used.
    const std::uint64_t used = f.total > f.free ? f.total - f.free : 0;
    // Whole percent rounded up; the product is done in 128 bits, as sizes can be large.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(used) * 100;
    // total 3 and free 2: used 1, scaled 100, 100 / 3 is 33 with remainder 1, so 34.
    return static_cast<int>(scaled / f.total + (scaled % f.total != 0 ? 1 : 0));
}

std::optional<DiskFigures> StatvfsDiskSpace::Query(const std::string& folder) const {
    std::filesystem::path path = std::filesystem::path(TextCodec::ToFsName(folder)).lexically_normal();
    if (!path.is_absolute()) return std::nullopt;
    struct statvfs st{};
    // A missing path climbs to its parent; any other error, or failing at the root, gives no
    // figures.
    while (::statvfs(path.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || path == path.root_path()) return std::nullopt;
        path = path.parent_path();
    }
    // Block counts are in f_frsize units; f_bsize stands in when f_frsize is 0.
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    const std::uint64_t used = (st.f_blocks - st.f_bfree) * unit;
    const std::uint64_t available = st.f_bavail * unit;
    // Space reserved for root, f_bfree minus f_bavail, is in neither part of the total.
    if (used + available == 0) return std::nullopt;
    return DiskFigures{used + available, available};
}
