/*
 * Keeps decoded map pictures by stored path across paints. BeginPaint clears every entry's used
 * mark, Picture marks one and decodes it again when its resolved path, file size or modification
 * time differs from what was stored, and EndPaint erases the entries that no Picture call marked
 * since BeginPaint.
 */
#include "ui/MapPictureCache.h"

#include "cameras/MapPicturePath.h"

#include <QImageReader>

#include <sys/stat.h>

void CMapPictureCache::BeginPaint() {
    for (auto& [path, entry] : m_entries) entry.used = false;
}

const QImage& CMapPictureCache::Picture(const std::string& storedPath) {
    Entry& entry = m_entries[storedPath];
    entry.used = true;
    const std::string fsPath = ResolveMapPicture(storedPath);
    struct stat info {};
    const bool found = !fsPath.empty() && ::stat(fsPath.c_str(), &info) == 0;
    const long long size = found ? static_cast<long long>(info.st_size) : -1;
    const long long mtime = found ? static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec : 0;
    // A missing file stores size -1 and mtime 0, so its null image is kept until the file appears.
    if (fsPath != entry.fsPath || size != entry.size || mtime != entry.mtime) {
        entry.fsPath = fsPath;
        entry.size = size;
        entry.mtime = mtime;
        entry.image = QImage();
        if (found) {
            ++m_decodes;
            entry.image = Decode(fsPath);
        }
    }
    // Map nodes do not move, so this reference holds across later Picture calls until EndPaint
    // erases the entry.
    return entry.image;
}

void CMapPictureCache::EndPaint() {
    std::erase_if(m_entries, [](const auto& item) { return !item.second.used; });
}

QImage CMapPictureCache::Decode(const std::string& fsPath) {
    struct stat info {};
    if (::stat(fsPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) return {};
    QImageReader reader(QString::fromStdString(fsPath));
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxDimension || declared.height() > kMaxDimension) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}
