// Fuzz target for the data-file reader: the header check of every store, and the
// records of every store read from the bytes at the version their header names.
// Whatever was read must write back and read again to the same records.

#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/Archive.h"
#include "servers/FTPUserManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads records as the store does; returns those read before the data ran out.
template <class Record>
std::vector<Record> ReadRecords(CArchive& ar) {
    std::vector<Record> records;
    try {
        while (!ar.AtEnd()) {
            Record r;
            r.Serialize(ar);
            records.push_back(r);
        }
    } catch (const ArchiveError&) {
    }
    return records;
}

template <class Record>
void Check(std::string_view bytes, const DataFileKind& kind, bool roundTrip) {
    CArchive ar = CArchive::Loading(bytes);
    std::string header;
    try {
        header = ar.ReadString();
    } catch (const ArchiveError&) {
        return;
    }
    const DataFileHeader h = CheckHeader(kind, header);
    if (h.matches) {
        (void)BackupName(kind, h.majorText, h.minorText, 2026);
    }
    // Read the rest whatever the header said, at the version it names.
    ar.SetVersion(h.major, h.minor);
    std::vector<Record> records = ReadRecords<Record>(ar);
    if (!roundTrip) return;

    CArchive out = CArchive::Storing();
    out.SetVersion(1, kind.minor);
    for (Record& r : records) r.Serialize(out);
    const std::string written = out.Bytes();
    CArchive again = CArchive::Loading(written);
    again.SetVersion(1, kind.minor);
    std::vector<Record> back = ReadRecords<Record>(again);
    if (!(back == records) || !again.AtEnd()) {
        std::fprintf(stderr, "%s: records differ after a round trip\n", kind.storeName);
        std::abort();
    }
}

}  // namespace

// Keys made while opening protected passwords go to a folder of this run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char dir[] = "/tmp/kavorn-fuzz-XXXXXX";
    if (::mkdtemp(dir)) {
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        ::setenv("KAVORN_HOME", dir, 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bare reader: strings, then integers, until the data runs out.
    CArchive raw = CArchive::Loading(bytes);
    try {
        while (!raw.AtEnd()) (void)raw.ReadString();
    } catch (const ArchiveError&) {
    }

    // Network camera and FTP account records are read only: storing protects passwords
    // with a key file.
    Check<CNCamera>(bytes, CNetworkCamera::kFile, false);
    Check<CCamera>(bytes, CAnalogCamera::kFile, true);
    Check<CPreSet>(bytes, CCameraPreSet::kFile, true);
    Check<CMapData>(bytes, CCameraMapData::kFile, true);
    Check<CCgi>(bytes, CCgiList::kFile, true);
    Check<CDelCamera>(bytes, CDeleteCamera::kFile, true);
    Check<CUser>(bytes, CFTPUserManager::kFile, false);
    return 0;
}
