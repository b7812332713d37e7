#pragma once
// Size and free space of the file system that holds a folder, as df shows them: the
// total is what the station's user can fill (used + available), the free part is the
// available space. Tests put a provider of their own in place of statvfs.

#include <cstdint>
#include <optional>
#include <string>

struct DiskFigures {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};

// (total - free) / total in percent, rounded up as df does; 0 for a total of 0.
int DiskUsePercent(const DiskFigures& figures);

class IDiskSpace {
public:
    virtual ~IDiskSpace() = default;
    // Figures for folder (CP932), nullopt when there are none.
    virtual std::optional<DiskFigures> Query(const std::string& folder) const = 0;
};

// statvfs of the folder, or of its nearest existing parent when it does not exist
// yet; only absolute folders give figures. A full file system gives figures with
// free 0; a file system of size 0 gives none.
class StatvfsDiskSpace final : public IDiskSpace {
public:
    std::optional<DiskFigures> Query(const std::string& folder) const override;
};
