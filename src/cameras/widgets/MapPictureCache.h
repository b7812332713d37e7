#pragma once
// The pictures of the map view (floor plans and icons), each decoded once per change of
// its file and kept while it is drawn. A paint never touches the disk: it draws what has
// been decoded and asks for the pictures it lacks, and at most once a second for a
// check of the files it draws; a thread of the cache finds, checks and decodes them and
// hands the results to the user-interface thread, which then repaints. A file is read
// only when it is at most kMaxFileBytes long and declares at most kMaxDimension pixels
// each way; a picture that cannot be read is a null image, tried again when its file
// changes.
//
// User-interface thread only, but for the cache's own thread.

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QObject;

class CMapPictureCache {
public:
    static constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxDimension = 8192;

    // What the cache knows of a picture's file: where it was found, its size and its
    // change time (size -1: no file).
    struct FileStamp {
        std::string fsPath;
        long long size = -1;
        long long mtime = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // The answer to a look at a file: its stamp, and the picture when the stamp
    // differed from the one known (decoded true).
    struct Look {
        FileStamp stamp;
        bool decoded = false;
        QImage image;
    };
    // Looks at the file of a stored path (CP932) and decodes it when its stamp is not the
    // one known. Runs on the cache's thread.
    using Reader = std::function<Look(const std::string& storedPath, const FileStamp& known)>;

    CMapPictureCache();
    explicit CMapPictureCache(Reader reader);
    ~CMapPictureCache();
    CMapPictureCache(const CMapPictureCache&) = delete;
    CMapPictureCache& operator=(const CMapPictureCache&) = delete;

    // Called on the user-interface thread when a picture came in or changed.
    void SetOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    // How long a file's look stays good before a paint asks for another.
    void SetRecheckInterval(std::chrono::milliseconds interval) { m_recheck = interval; }

    // Before a paint: nothing is in use yet.
    void BeginPaint();
    // The picture of a stored path as far as it has been decoded (a null image before).
    const QImage& Picture(const std::string& storedPath);
    // After a paint: the pictures that it did not use are let go.
    void EndPaint();

    // How many times a changed file was decoded.
    int Decodes() const { return m_decodes; }
    // Whether a look asked for has not come back yet.
    bool Loading() const;

    // The real reader: ResolveMapPicture, then stat and, for a changed file, decode.
    static Look LookAtFile(const std::string& storedPath, const FileStamp& known);

private:
    struct Entry {
        FileStamp stamp;
        QImage image;
        bool used = false;
        bool asked = false;  // a look is on its way
        std::chrono::steady_clock::time_point lookedAt{};
    };
    struct Job {
        std::string storedPath;
        FileStamp known;
    };

    static QImage Decode(const std::string& fsPath);
    void Ask(const std::string& storedPath, Entry& entry);
    void Run(std::stop_token stop);
    void Take(const std::string& storedPath, Look look);

    Reader m_reader;
    std::function<void()> m_onChanged;
    std::chrono::milliseconds m_recheck{1000};
    std::map<std::string, Entry> m_entries;  // by stored path
    int m_decodes = 0;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Job> m_jobs;
    // Where the thread's results are delivered; its pending deliveries go with it.
    std::unique_ptr<QObject> m_receiver;
    std::jthread m_thread;
};
