// The envelope rules: header and version checks, backups, rewrites and damaged files.

#include "CamerasTestSupport.h"

#include "app/UserNotices.h"
#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One value per data-file store the envelope tests exercise.
enum class Store { NCamera, ACamera, PreSet, MapData, Cgi, DelCamera };

// Maps each store to the static file description of its class, which carries the file name,
// header, store name and backup rule.
const DataFileKind& KindOf(Store s) {
    switch (s) {
        case Store::NCamera: return CNetworkCamera::kFile;
        case Store::ACamera: return CAnalogCamera::kFile;
        case Store::PreSet: return CCameraPreSet::kFile;
        case Store::MapData: return CCameraMapData::kFile;
        case Store::Cgi: return CCgiList::kFile;
        case Store::DelCamera: return CDeleteCamera::kFile;
    }
    // Reached only for a value outside the enum; it gives the function a return on every path.
    return CNetworkCamera::kFile;
}

// rc is what SerializeFile(false) returned, and records is how many records the store held
// afterwards.
struct Loaded {
    int rc;
    std::size_t records;
};

// Loads into a fresh store, so each call reads the file as it is now and no earlier store's state
// is involved.
template <class StoreClass, class Record>
Loaded LoadInto() {
    StoreClass store;
    Loaded l{store.SerializeFile(false), 0};
    std::vector<Record> records;
    store.CDataStore<Record>::GetData(records);
    l.records = records.size();
    return l;
}

Loaded Load(Store s) {
    switch (s) {
        case Store::NCamera: return LoadInto<CNetworkCamera, CNCamera>();
        case Store::ACamera: return LoadInto<CAnalogCamera, CCamera>();
        case Store::PreSet: return LoadInto<CCameraPreSet, CPreSet>();
        case Store::MapData: return LoadInto<CCameraMapData, CMapData>();
        case Store::Cgi: return LoadInto<CCgiList, CCgi>();
        case Store::DelCamera: return LoadInto<CDeleteCamera, CDelCamera>();
    }
    return {};
}

// Loads the store and then saves one new record with SetData.
int LoadAndSaveOne(Store s) {
    switch (s) {
        case Store::NCamera: {
            CNetworkCamera store;
            store.SerializeFile(false);
            std::vector<CNCamera> records{SampleNCamera(9)};
            store.SetData(records);
            return store.SerializeFile(true);
        }
        case Store::ACamera: {
            CAnalogCamera store;
            store.SerializeFile(false);
            store.SetData({SampleCamera(9)});
            return store.SerializeFile(true);
        }
        case Store::Cgi: {
            CCgiList store;
            store.SerializeFile(false);
            store.SetData(std::vector<CCgi>(1));
            return store.SerializeFile(true);
        }
        case Store::DelCamera: {
            CDeleteCamera store;
            store.SerializeFile(false);
            std::vector<CDelCamera> records;
            // The delete-camera store keeps what it loaded and appends one record; the other
            // stores replace their records with one.
            store.GetData(records);
            records.push_back(SampleDelCamera(9));
            store.SetData(records);
            return store.SerializeFile(true);
        }
        // Preset and map data are loaded by the tests but never saved through this helper.
        default: ADD_FAILURE() << "not used"; return -1;
    }
}

// The header as the archive writes it: the kind's header text with the version text appended, for
// example "1.02".
std::string Header(Store s, const std::string& version) { return StringBytes(KindOf(s).header + version); }

std::string TwoNCameras(const std::string& version, int dropInts) {
    // Two sample records under the given version, each with dropInts trailing integers cut, the
    // way an older version lays them out.
    return Header(Store::NCamera, version) + RecordBytes(SampleNCamera(1), dropInts) + RecordBytes(SampleNCamera(2), dropInts);
}

// The camera names of the ncamera.dat at path, as a store there loads them.
std::vector<std::string> NamesIn(const std::string& path) {
    const std::string home = testenv::Home();
    ::setenv("KAVORN_HOME", std::filesystem::path(path).parent_path().c_str(), 1);
    CNetworkCamera store;
    ::setenv("KAVORN_HOME", home.c_str(), 1);
    store.SerializeFile(false);
    std::vector<CNCamera> records;
    store.GetData(records);
    std::vector<std::string> names;
    for (const CNCamera& c : records) names.push_back(c.name);
    return names;
}

// Lists only the top level of the program folder, which is where backups are written beside the
// data files.
std::vector<std::string> BackupFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(testenv::Home()))
        if (e.path().extension() == ".bak") names.push_back(e.path().filename().string());
    return names;
}

// What already lies at the expected backup name before a load: nothing, the same bytes as the data
// file, other bytes, or a folder that blocks the copy.
enum class Existing { None, Same, Other, Directory };
enum class After { Untouched, Rewritten };

struct EnvelopeCase {
    const char* what;
    Store store;
    std::string file;
    int rc;
    std::size_t records;
    const char* backup;  // expected backup name, "" for none
    Existing existing;   // what lies under that name before the load
    // Untouched means the file's bytes must be unchanged. Rewritten means the file now starts with
    // the current header and reloads to the same record count.
    After after;
};

}  // namespace

class DataFileEnvelope : public DataFileTest {};

TEST_F(DataFileEnvelope, EdgeCases) {
    const std::string other = "an earlier backup";
    // Built from the current two-record file; cut is taken from it before the variable is reused
    // for the 4 GiB case.
    std::string fourGiB = TwoNCameras("1.02", 0);
    const std::string cut = fourGiB.substr(0, fourGiB.size() - 3);
    {
        // The second record's name claims 4 GiB.
        std::string first = Header(Store::NCamera, "1.02") + RecordBytes(SampleNCamera(1));
        // Keeps the first record whole, puts the seven bytes where the second record's first byte
        // was, and keeps the rest of the second record.
        fourGiB = first + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + fourGiB.substr(first.size() + 1);
    }
    const EnvelopeCase cases[] = {
        {"current version", Store::NCamera, TwoNCameras("1.02", 0), 1, 2, "", Existing::None, After::Untouched},
        {"ncamera 1.01", Store::NCamera, TwoNCameras("1.01", 1), 1, 2, "ncamera_101_2026.bak", Existing::None, After::Rewritten},
        {"ncamera 1.00, backup replaced", Store::NCamera, TwoNCameras("1.00", 2), 1, 2, "ncamera_100_2026.bak", Existing::Other,
         After::Rewritten},
        {"ncamera 2.02 reads the fields every version has", Store::NCamera, TwoNCameras("2.02", 2), 1, 2, "ncamera_202_2026.bak",
         Existing::None, After::Rewritten},
        {"acamera 1.00 again, same backup stays", Store::ACamera,
         Header(Store::ACamera, "1.00") + RecordBytes(SampleCamera(1), 1), 1, 1, "acamera_100_2026.bak", Existing::Same,
         After::Rewritten},
        {"acamera 1.00, a backup of other bytes stays and the file is kept", Store::ACamera,
         Header(Store::ACamera, "1.00") + RecordBytes(SampleCamera(1), 1), 1, 1, "acamera_100_2026.bak", Existing::Other,
         After::Untouched},
        {"preset 1.00, backup replaced", Store::PreSet,
         Header(Store::PreSet, "1.00") + RecordBytes(SamplePreSet("Gate")).substr(0, 1 + 4 + 56 * 4 + 16), 1, 1,
         "preset_100_2026.bak", Existing::Other, After::Rewritten},
        {"foreign header abc", Store::NCamera, StringBytes("abc") + "rest", 1, 0, "ncamera_abc_2026.bak", Existing::None,
         After::Rewritten},
        {"foreign header abc, the copy cannot be made", Store::NCamera, StringBytes("abc") + "rest", 1, 0,
         "ncamera_abc_2026.bak", Existing::Directory, After::Untouched},
        {"header bytes that are no file name", Store::NCamera, StringBytes("x/../") + "rest", 1, 0, "ncamera__.__2026.bak",
         Existing::None, After::Rewritten},
        {"cgi.dat, header one character off", Store::Cgi, StringBytes("Vesk Soft - VeredoVeve CGi"), 1, 0, "", Existing::None,
         After::Untouched},
        {"delcamera.dat, other header", Store::DelCamera,
         StringBytes("Vesk Soft - Sightwarden Delete Camera v1.00") + RecordBytes(SampleDelCamera(1)), 1, 0, "", Existing::None,
         After::Untouched},
        {"zero-length file", Store::NCamera, "", 0, 0, "", Existing::None, After::Untouched},
        {"header cut short", Store::NCamera, "\x30Vesk", 0, 0, "", Existing::None, After::Untouched},
        {"last record cut short", Store::NCamera, cut, 0, 1, "", Existing::None, After::Untouched},
        {"length prefix of 4 GiB", Store::NCamera, fourGiB, 0, 1, "", Existing::None, After::Untouched},
        {"older version cut short", Store::ACamera,
         Header(Store::ACamera, "1.00") + RecordBytes(SampleCamera(1), 1) + RecordBytes(SampleCamera(2), 2), 0, 1, "",
         Existing::None, After::Untouched},
        {"newer minor ncamera 1.03", Store::NCamera, TwoNCameras("1.03", 0) + "more", 1, 0, "", Existing::None,
         After::Untouched},
        {"newer minor mapdata 1.01", Store::MapData, Header(Store::MapData, "1.01") + RecordBytes(SampleMapData(1)), 1, 0, "",
         Existing::None, After::Untouched},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's SetUp ran only once for the whole test, so each case calls it to start
        // from an empty folder with no recorded failures.
        SetUp();
        const DataFileKind& kind = KindOf(c.store);
        Write(kind.fileName, c.file);
        if (c.existing == Existing::Same) Write(c.backup, c.file);
        if (c.existing == Existing::Other) Write(c.backup, other);
        if (c.existing == Existing::Directory) std::filesystem::create_directory(HomeFile(c.backup));

        Loaded loaded = Load(c.store);
        EXPECT_EQ(loaded.rc, c.rc);
        EXPECT_EQ(loaded.records, c.records);

        // An empty backup name means no .bak file may exist at all.
        if (*c.backup == '\0') {
            EXPECT_TRUE(BackupFiles().empty());
        } else if (c.existing == Existing::Directory) {
            EXPECT_TRUE(std::filesystem::is_directory(HomeFile(c.backup)));
        } else {
            // Other bytes survive only under a kind whose rule is Stays; ncamera and preset
            // replace them with the data file's bytes.
            const bool stays = c.existing == Existing::Other && kind.existingBackup == ExistingBackup::Stays;
            EXPECT_EQ(Read(c.backup), stays ? other : c.file);
            EXPECT_EQ(BackupFiles().size(), 1u);
        }

        if (c.after == After::Untouched) {
            EXPECT_EQ(Read(kind.fileName), c.file);
        } else {
            EXPECT_EQ(Read(kind.fileName).substr(0, StringBytes(ExpectedHeader(kind)).size()), StringBytes(ExpectedHeader(kind)));
            // Reloading the rewritten file must give the same count and make no second backup,
            // because a file at the current version needs none.
            EXPECT_EQ(Load(c.store).records, c.records);  // reloads at the current version
            EXPECT_EQ(BackupFiles().size(), 1u);
        }
    }
}

// The log persists across tests, so the check is one new line relative to the count taken before
// the load.
TEST_F(DataFileEnvelope, NewerVersionLeavesOneLogLine) {
    Write("ncamera.dat", TwoNCameras("1.05", 0));
    const int before = LogLinesWith("CNetworkCamera: ncamera.dat is of a newer version (1.05)");
    EXPECT_EQ(Load(Store::NCamera).records, 0u);
    EXPECT_EQ(LogLinesWith("CNetworkCamera: ncamera.dat is of a newer version (1.05)"), before + 1);
}

// A file that was not understood is copied to its backup name before the next save
// overwrites it.
TEST_F(DataFileEnvelope, NextSaveBacksUpWhatWasNotUnderstood) {
    struct Case {
        const char* what;
        Store store;
        std::string file;
        const char* backup;
    } cases[] = {
        {"newer minor", Store::NCamera, TwoNCameras("1.03", 0), "ncamera_103_2026.bak"},
        {"cgi.dat of another header", Store::Cgi, StringBytes("Vesk Soft - VeredoVeve CGI v2") + "x", "cgi_2026.bak"},
        {"delcamera.dat of another header", Store::DelCamera, StringBytes("Vesk Soft - Sightwarden Delete Cam"),
         "delcamera_2026.bak"},
        {"empty header", Store::NCamera, std::string(1, '\0') + "data", "ncamera__2026.bak"},
        {"zero-length file needs no copy", Store::NCamera, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const char* fileName = KindOf(c.store).fileName;
        Write(fileName, c.file);
        // For delcamera the foreign file loaded no records, so the one appended record is all the
        // saved file holds.
        EXPECT_EQ(LoadAndSaveOne(c.store), 1);
        if (*c.backup)
            EXPECT_EQ(Read(c.backup), c.file);
        else
            EXPECT_TRUE(BackupFiles().empty());
        EXPECT_EQ(Load(c.store).records, 1u);  // the file holds the one record saved
    }
}

// A file whose header is not understood loads nothing: the operator is told which
// backup name keeps it, and it is there before anything is saved over the file.
TEST_F(DataFileEnvelope, AFileNotUnderstoodIsToldWithItsBackupName) {
    std::string garbage;
    // A fixed, repeatable byte pattern that forms no valid header.
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 97 + 13) & 0xFF);
    struct Case {
        const char* what;
        Store store;
        std::string file;
        const char* backup;
        // Only part of the name is checked for the pattern's case, since the rest of its backup
        // name comes from the pattern's last bytes.
        bool copiedAtLoad;  // versioned files of another header are copied and rewritten at once
    } cases[] = {
        {"other bytes", Store::NCamera, garbage, "ncamera_", true},
        {"foreign header abc", Store::NCamera, StringBytes("abc") + "rest", "ncamera_abc_2026.bak", true},
        {"header cut short", Store::ACamera, "\x30Vesk", "acamera__2026.bak", false},
        {"empty header", Store::MapData, std::string(1, '\0') + "data", "mapdata__2026.bak", false},
        {"cgi.dat of another header", Store::Cgi, StringBytes("Vesk Soft - VeredoVeve CGI v2") + "x", "cgi_2026.bak", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const char* fileName = KindOf(c.store).fileName;
        Write(fileName, c.file);
        // Drains notices left by earlier cases, so the count below covers only this load.
        DefaultUserNotices().TakeMessages();
        const int lines = LogLinesWith(std::string(fileName) + " is not understood");

        EXPECT_EQ(Load(c.store).records, 0u);
        const std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].icon, NoticeIcon::Error);
        EXPECT_NE(told[0].text.find(fileName), std::string::npos);
        EXPECT_NE(told[0].text.find(c.backup), std::string::npos) << told[0].text;
        EXPECT_EQ(LogLinesWith(std::string(fileName) + " is not understood"), lines + 1);
        const std::vector<std::string> backups = BackupFiles();
        if (c.copiedAtLoad) {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(Read(backups[0]), c.file);
            // The notice must name the exact backup file that was made.
            EXPECT_NE(told[0].text.find(backups[0]), std::string::npos);
        } else {
            EXPECT_TRUE(backups.empty());
            EXPECT_EQ(Read(fileName), c.file);
        }
    }
}

// A file damaged inside its records (cut short, a length beyond its end) keeps the
// records before the damage; the operator is told, and no save goes over the file.
TEST_F(DataFileEnvelope, ADamagedFileIsToldAndNeverSavedOver) {
    const std::string two = TwoNCameras("1.02", 0);
    std::string fourGiB;
    {
        // The second record's name claims 4 GiB.
        std::string first = Header(Store::NCamera, "1.02") + RecordBytes(SampleNCamera(1));
        // Built the same way as in EdgeCases.
        fourGiB = first + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + two.substr(first.size() + 1);
    }
    struct Case {
        const char* what;
        Store store;
        std::string file;
        std::size_t records;
    } cases[] = {
        {"last byte missing", Store::NCamera, two.substr(0, two.size() - 1), 1},
        {"cut 40 bytes before its end", Store::NCamera, two.substr(0, two.size() - 40), 1},
        {"cut inside the first record", Store::NCamera, two.substr(0, 60), 0},
        {"length prefix of 4 GiB", Store::NCamera, fourGiB, 1},
        {"older version cut short", Store::ACamera,
         Header(Store::ACamera, "1.00") + RecordBytes(SampleCamera(1), 1) + RecordBytes(SampleCamera(2), 2), 1},
        {"unversioned file cut short", Store::DelCamera,
         StringBytes("Vesk Soft - Sightwarden Delete Camera") + RecordBytes(SampleDelCamera(1)) +
             RecordBytes(SampleDelCamera(2)).substr(0, 6),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const char* fileName = KindOf(c.store).fileName;
        const std::string storeName = KindOf(c.store).storeName;
        Write(fileName, c.file);
        DefaultUserNotices().TakeMessages();
        const int damaged = LogLinesWith(storeName + ": " + fileName + " is damaged at byte");
        const int notSaved = LogLinesWith(storeName + ": " + fileName + " not saved");

        const Loaded loaded = Load(c.store);
        EXPECT_EQ(loaded.rc, 0);
        EXPECT_EQ(loaded.records, c.records);
        const std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].icon, NoticeIcon::Error);
        EXPECT_NE(told[0].text.find(fileName), std::string::npos);
        EXPECT_EQ(LogLinesWith(storeName + ": " + fileName + " is damaged at byte"), damaged + 1);

        // The save is refused: rc 0, bytes unchanged and no backup. The same load notice is not
        // counted again here.
        EXPECT_EQ(LoadAndSaveOne(c.store), 0);
        EXPECT_EQ(Read(fileName), c.file);
        EXPECT_TRUE(BackupFiles().empty());
        EXPECT_EQ(LogLinesWith(storeName + ": " + fileName + " not saved"), notSaved + 2);
    }
}

TEST_F(DataFileEnvelope, SaveIsRefusedWhileTheCopyCannotBeMade) {
    // The header differs from the delcamera kind's only by its last character; an unversioned kind
    // needs an exact match, so the file is foreign.
    const std::string foreign = StringBytes("Vesk Soft - Sightwarden Delete Camera!") + "keep me";
    Write("delcamera.dat", foreign);
    // A folder at the backup name makes the copy fail, and without the copy the save must not
    // overwrite the file.
    std::filesystem::create_directory(HomeFile("delcamera_2026.bak"));
    EXPECT_EQ(LoadAndSaveOne(Store::DelCamera), 0);
    EXPECT_EQ(Read("delcamera.dat"), foreign);
    EXPECT_GE(LogLinesWith("CDeleteCamera: backup delcamera_2026.bak"), 1);

    std::filesystem::remove(HomeFile("delcamera_2026.bak"));
    // Once the folder is gone, the same call copies the foreign bytes first and then saves.
    EXPECT_EQ(LoadAndSaveOne(Store::DelCamera), 1);
    EXPECT_EQ(Read("delcamera_2026.bak"), foreign);
}

// A file that is there but cannot be read is left as it is: the store's saves are
// refused for the run, each with a log line, and the operator is told once.
TEST_F(DataFileEnvelope, AFileThatCannotBeReadIsNeverSavedOver) {
    enum class Fixture { Folder, LinkLoop, NoPermission };
    // Three ways the entry can exist but not be read: a folder, a symlink that points to itself,
    // and a file with mode 0.
    for (Fixture fixture : {Fixture::Folder, Fixture::LinkLoop, Fixture::NoPermission}) {
        SCOPED_TRACE(static_cast<int>(fixture));
        SetUp();
        const std::string path = HomeFile("ncamera.dat");
        const std::string file = TwoNCameras("1.02", 0);
        switch (fixture) {
            case Fixture::Folder: std::filesystem::create_directory(path); break;
            case Fixture::LinkLoop: std::filesystem::create_symlink("ncamera.dat", path); break;
            case Fixture::NoPermission:
                // With effective uid 0 the mode-0 file would still be readable, so that case is
                // skipped.
                if (::geteuid() == 0) continue;  // root reads it all the same
                Write("ncamera.dat", file);
                ::chmod(path.c_str(), 0);
                break;
        }
        struct stat before{};
        // lstat looks at the entry itself, so the symlink is examined rather than followed.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        DefaultUserNotices().TakeMessages();
        const int readLines = LogLinesWith("CNetworkCamera: ncamera.dat cannot be read");
        const int savedLines = LogLinesWith("CNetworkCamera: ncamera.dat not saved");

        CNetworkCamera store;
        // The load still returns 1 and yields no records; the refusal shows only in the later
        // save.
        EXPECT_EQ(store.SerializeFile(false), 1);
        std::vector<CNCamera> records;
        store.GetData(records);
        EXPECT_TRUE(records.empty());
        store.SetData({SampleNCamera(9)});
        EXPECT_EQ(store.SerializeFile(true), 0);

        struct stat after{};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // Equal inode and mode show the entry was neither replaced nor had its mode changed by the
        // refused save.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (fixture == Fixture::NoPermission) {
            ::chmod(path.c_str(), 0600);
            EXPECT_EQ(Read("ncamera.dat"), file);
        }
        EXPECT_TRUE(BackupFiles().empty());
        EXPECT_EQ(LogLinesWith("CNetworkCamera: ncamera.dat cannot be read"), readLines + 1);
        EXPECT_EQ(LogLinesWith("CNetworkCamera: ncamera.dat not saved"), savedLines + 2);
        const std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find("ncamera.dat"), std::string::npos);
        EXPECT_EQ(told[0].icon, NoticeIcon::Error);
    }
}

// A backup of the kind that stays, holding other bytes, refuses every save of its
// store: the operator is told once, and the save goes through once the backup is moved.
TEST_F(DataFileEnvelope, AStoreKeptFromSavingByItsBackupTellsTheOperatorOnce) {
    const std::string file = Header(Store::ACamera, "1.00") + RecordBytes(SampleCamera(1), 1);
    Write("acamera.dat", file);
    // The acamera backup rule is Stays, so these other bytes block the 1.00 file's rewrite and
    // every save of this store.
    Write("acamera_100_2026.bak", "an earlier backup");
    DefaultUserNotices().TakeMessages();
    const int refusals = LogLinesWith("CAnalogCamera: backup acamera_100_2026.bak holds another file");

    CAnalogCamera store;
    store.SerializeFile(false);
    // The file was not rewritten and nothing was saved over it, so there is nothing to tell yet.
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());  // the file stays at its version: nothing lost yet
    store.SetData({SampleCamera(1), SampleCamera(2)});
    store.SetData({SampleCamera(1), SampleCamera(3)});
    EXPECT_EQ(Read("acamera.dat"), file);
    // The test expects three refusal lines from the load and the two changes together, but only
    // one notice.
    EXPECT_EQ(LogLinesWith("CAnalogCamera: backup acamera_100_2026.bak holds another file"), refusals + 3);
    const std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("acamera.dat"), std::string::npos);
    EXPECT_NE(told[0].text.find("acamera_100_2026.bak"), std::string::npos);

    std::filesystem::remove(HomeFile("acamera_100_2026.bak"));
    // With the backup moved away, the save copies the 1.00 file first and then writes the last
    // records set.
    EXPECT_EQ(store.SerializeFile(true), 1);
    EXPECT_EQ(Read("acamera_100_2026.bak"), file);
    EXPECT_EQ(Load(Store::ACamera).records, 2u);
    // A save that goes through tells nothing.
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());
}

TEST_F(DataFileEnvelope, MissingFileLoadsNothingAndTheFirstSaveCreatesIt) {
    EXPECT_EQ(Load(Store::NCamera).rc, 1);
    // Loading a missing file must not create it.
    EXPECT_FALSE(Exists("ncamera.dat"));
    EXPECT_EQ(LoadAndSaveOne(Store::NCamera), 1);
    EXPECT_EQ(Load(Store::NCamera).records, 1u);
    EXPECT_TRUE(BackupFiles().empty());
}

TEST_F(DataFileEnvelope, FilesAndBackupsAreUserOnly) {
    Write("ncamera.dat", TwoNCameras("1.01", 1));
    ::chmod(HomeFile("ncamera.dat").c_str(), 0644);
    Load(Store::NCamera);
    for (const char* name : {"ncamera.dat", "ncamera_101_2026.bak"}) {
        struct stat st{};
        ASSERT_EQ(::stat(HomeFile(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST(DataFileHeaderCheck, VersionTextsAndPrefixMatch) {
    const DataFileKind& kind = CNetworkCamera::kFile;
    struct Case {
        std::string header;
        bool matches, backupDue, newer;
        const char* majorText;
        const char* minorText;
    } cases[] = {
        {"Vesk Soft - Sightwarden Network Camera v1.02", true, false, false, "1", "02"},
        {"Vesk Soft - Sightwarden Network Camera v1.00", true, true, false, "1", "00"},
        {"Vesk Soft - Sightwarden Network Camera v1.03", true, true, true, "1", "03"},
        {"Vesk Soft - Sightwarden Network Camera v2.02", true, true, false, "2", "02"},
        {"Vesk Soft - Sightwarden Network Camera v1.02x", true, true, false, ".", "2x"},  // prefix up to "v1"
        {"Vesk Soft - Sightwarden Analog Camera User v1.01", false, true, false, "1", "01"},
        {"abc", false, true, false, "a", "bc"},
        {"", false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        DataFileHeader h = CheckHeader(kind, c.header);
        EXPECT_EQ(h.matches, c.matches);
        EXPECT_EQ(h.backupDue, c.backupDue);
        EXPECT_EQ(h.newer, c.newer);
        EXPECT_EQ(h.majorText, c.majorText);
        EXPECT_EQ(h.minorText, c.minorText);
    }
    // An unversioned kind needs the header exactly, so one trailing space makes it foreign.
    EXPECT_TRUE(CheckHeader(CDeleteCamera::kFile, "Vesk Soft - Sightwarden Delete Camera").matches);
    EXPECT_FALSE(CheckHeader(CDeleteCamera::kFile, "Vesk Soft - Sightwarden Delete Camera ").matches);
    EXPECT_EQ(BackupName(kind, "1", "01", 2026), "ncamera_101_2026.bak");
    // With empty version texts the backup name is the stem, the year and .bak, with no version
    // part.
    EXPECT_EQ(BackupName(CCgiList::kFile, "", "", 2026), "cgi_2026.bak");
}

// A save that fails is told once per file: a box and a log line, each naming the file and
// why; further failures of that file stay quiet while every change still tries, until a
// save goes through again. Root writes into read-only folders, so the faults are ones that
// root cannot write through.
TEST_F(DataFileEnvelope, ASaveThatFailsIsToldOnceAndEveryChangeTriesAgain) {
    struct Fault {
        const char* what;
        // An empty home keeps the store in the test's program folder.
        std::string home;  // the store's program folder ("" for the test's own)
        std::function<void(const std::string&)> make, mend;  // given the data file's path
        // The operating system's error text, which the expected log line and box end with.
        const char* reason;
    };
    // A temporary folder for the program folder to sit in.
    const std::string blocked = testenv::MakeTempDir("blocked");
    const std::vector<Fault> faults = {
        {"the data file is a folder", "",
         [](const std::string& p) {
             // Removes the data file first so a folder can take its place.
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         [](const std::string& p) { std::filesystem::remove(p); }, "Is a directory"},
        {"the program folder lies below a regular file", blocked + "/file/home",
         [&](const std::string&) {
             // Putting a regular file where blocked/file should be a folder makes every path under
             // it fail, even for root.
             std::filesystem::remove_all(blocked + "/file");
             testenv::WriteFile(blocked + "/file", "no folder");
         },
         [&](const std::string& p) {
             std::filesystem::remove(blocked + "/file");
             // Recreates the folder chain up to the store's program folder, so the next save can
             // create the file.
             std::filesystem::create_directories(std::filesystem::path(p).parent_path());
         },
         "Not a directory"},
    };
    const std::string home = testenv::Home();
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        SetUp();
        DefaultUserNotices().TakeMessages();
        // The store's path is taken when it is made; the log stays in the test's folder.
        if (!fault.home.empty()) ::setenv("KAVORN_HOME", fault.home.c_str(), 1);
        CNetworkCamera store;
        ::setenv("KAVORN_HOME", home.c_str(), 1);
        const std::string path = store.Path();
        const std::string line = "CNetworkCamera: ncamera.dat cannot be written [" + path + "] " + fault.reason;
        const std::string box = Mb("データファイル「ncamera.dat」を保存できませんでした。") + " [" + path + "] " + fault.reason;
        const int before = LogLinesWith(line);
        fault.make(path);

        store.SetData({SampleNCamera(1)});
        store.SetData({SampleNCamera(1), SampleNCamera(2)});
        // Two changes and an explicit save all fail, yet the box and the line are each expected
        // once.
        EXPECT_EQ(store.SerializeFile(true), 0);
        std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text, box);
        EXPECT_EQ(told[0].icon, NoticeIcon::Error);
        EXPECT_EQ(LogLinesWith(line), before + 1);

        fault.mend(path);
        store.SetData({SampleNCamera(1), SampleNCamera(2), SampleNCamera(3)});
        // After the mend, the change alone saves. The names are read back through a store placed
        // in the same folder.
        EXPECT_EQ(NamesIn(path), (std::vector<std::string>{SampleNCamera(1).name, SampleNCamera(2).name, SampleNCamera(3).name}));
        EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());

        // Failing again after a good save is told again, also from the store's own save
        // thread, which posts the box and never shows one itself.
        fault.make(path);
        // SetDataLater saves on the store's save thread, and FinishSaves waits for it before the
        // notices are taken.
        store.SetDataLater({SampleNCamera(4)});
        store.FinishSaves();
        store.SetDataLater({SampleNCamera(5)});
        store.FinishSaves();
        told = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text, box);
        // Only the first of the two background failures adds a line, since the good save in
        // between made the file tellable again.
        EXPECT_EQ(LogLinesWith(line), before + 2);
        fault.mend(path);
    }
}

// Once per file, not per store: the map bar and the map view each have a store of
// mapdata.dat.
TEST_F(DataFileEnvelope, TwoStoresOfOneFileTellItsFailureOnce) {
    // Both stores use the same path, so a folder there makes both of them fail.
    CCameraMapData bar, view;
    std::filesystem::create_directory(bar.Path());
    DefaultUserNotices().TakeMessages();
    bar.SetData({SampleMapData(1)});
    view.SetData({SampleMapData(2)});
    // The second store's failure stays quiet because the first one already told it for this file.
    EXPECT_EQ(DefaultUserNotices().TakeMessages().size(), 1u);
    std::filesystem::remove(bar.Path());
    // This save goes through and leaves a regular file at the path, which ends the told state for
    // the file.
    view.SetData({SampleMapData(2)});
    // The new file is removed so a folder can be made there again.
    std::filesystem::remove(bar.Path());
    std::filesystem::create_directory(bar.Path());
    bar.SetData({SampleMapData(1)});
    // The failure after a good save is told again, here through the other store.
    EXPECT_EQ(DefaultUserNotices().TakeMessages().size(), 1u);
}
