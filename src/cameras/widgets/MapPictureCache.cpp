/*
 * Runs the picture cache across two threads. Around every paint the user-interface thread calls
 * BeginPaint, then Picture for each path drawn, then EndPaint. Picture queues a Job for a path
 * that is new or whose last look is older than m_recheck. A worker jthread takes jobs under
 * m_mutex, calls the reader outside the lock and posts the result as a queued call on m_receiver,
 * so Take runs on the user-interface thread and is the one place a look updates an Entry. The
 * asked flag keeps at most one job per entry on its way.
 */
#include "cameras/widgets/MapPictureCache.h"

#include "cameras/MapPicturePath.h"

#include <QImageReader>
#include <QObject>

#include <algorithm>

#include <sys/stat.h>

CMapPictureCache::CMapPictureCache() : CMapPictureCache(&CMapPictureCache::LookAtFile) {}

CMapPictureCache::CMapPictureCache(Reader reader)
    : m_reader(std::move(reader)), m_receiver(std::make_unique<QObject>()),
      m_thread([this](std::stop_token stop) { Run(stop); }) {}

CMapPictureCache::~CMapPictureCache() {
    // Stop is requested and the wait woken before the join; a reader call in progress finishes
    // first, and its result is not posted because Run checks the stop after it.
    m_thread.request_stop();
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // Results posted and not yet delivered are dropped with their receiver.
    m_receiver.reset();
}

void CMapPictureCache::BeginPaint() {
    for (auto& [path, entry] : m_entries) entry.used = false;
}

const QImage& CMapPictureCache::Picture(const std::string& storedPath) {
    // A path never seen gets an empty entry with a null image and a size -1 stamp, and 'added'
    // sends it for a look at once.
    auto [it, added] = m_entries.try_emplace(storedPath);
    Entry& entry = it->second;
    entry.used = true;
    // Example with the default 1000 ms: a path looked at 400 ms ago is not asked again, one looked
    // at 1000 ms ago or more is, unless a look is already on its way.
    if (!entry.asked && (added || std::chrono::steady_clock::now() - entry.lookedAt >= m_recheck)) Ask(storedPath, entry);
    return entry.image;
}

void CMapPictureCache::EndPaint() {
    // Entries untouched since BeginPaint are dropped; a look still on its way for one of them is
    // ignored by Take.
    std::erase_if(m_entries, [](const auto& item) { return !item.second.used; });
}

bool CMapPictureCache::Loading() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& item) { return item.second.asked; });
}

void CMapPictureCache::Ask(const std::string& storedPath, Entry& entry) {
    entry.asked = true;
    {
        std::lock_guard lock(m_mutex);
        // The job carries the entry's current stamp so the reader can skip decoding an unchanged
        // file.
        m_jobs.push_back({storedPath, entry.stamp});
    }
    m_wake.notify_one();
}

void CMapPictureCache::Run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // The wait returns false only when stop is requested with the queue empty; otherwise
            // one job is taken and the stop check after the reader ends the loop.
            if (!m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); })) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The reader runs without the lock, so Ask can queue more jobs meanwhile.
        Look look = m_reader(job.storedPath, job.known);
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this, path = std::move(job.storedPath), look = std::move(look)]() mutable { Take(path, std::move(look)); },
            Qt::QueuedConnection);
    }
}

void CMapPictureCache::Take(const std::string& storedPath, Look look) {
    auto it = m_entries.find(storedPath);
    if (it == m_entries.end()) return;  // no paint uses it any more
    Entry& entry = it->second;
    // Even an unchanged look clears asked and restarts the recheck clock.
    entry.asked = false;
    entry.lookedAt = std::chrono::steady_clock::now();
    // decoded false means the stamp matched the known one: the image stays and no repaint is asked
    // for.
    if (!look.decoded) return;
    entry.stamp = std::move(look.stamp);
    entry.image = std::move(look.image);
    // A missing file (size -1) stores a null image and repaints but is not counted as a decode.
    if (entry.stamp.size >= 0) ++m_decodes;
    if (m_onChanged) m_onChanged();
}

CMapPictureCache::Look CMapPictureCache::LookAtFile(const std::string& storedPath, const FileStamp& known) {
    Look look;
    // An empty resolved path or a failed stat leaves size -1, the no-file stamp.
    look.stamp.fsPath = ResolveMapPicture(storedPath);
    struct stat info {};
    if (!look.stamp.fsPath.empty() && ::stat(look.stamp.fsPath.c_str(), &info) == 0) {
        look.stamp.size = static_cast<long long>(info.st_size);
        // The change time is kept in nanoseconds, so two writes within one second still give
        // different stamps.
        look.stamp.mtime = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    }
    // Example: the same fsPath, size and mtime as the known stamp give decoded false and the file
    // is not read.
    if (look.stamp == known) return look;
    look.decoded = true;
    if (look.stamp.size >= 0) look.image = Decode(look.stamp.fsPath);
    return look;
}

QImage CMapPictureCache::Decode(const std::string& fsPath) {
    struct stat info {};
    // Anything not a regular file or larger than kMaxFileBytes gives a null image.
    if (::stat(fsPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) return {};
    QImageReader reader(QString::fromStdString(fsPath));
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    // The size declared in the header is checked before any pixel is decoded.
    if (!declared.isValid() || declared.width() > kMaxDimension || declared.height() > kMaxDimension) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Every picture is handed back in the same pixel format.
    return image.convertToFormat(QImage::Format_RGB32);
}
