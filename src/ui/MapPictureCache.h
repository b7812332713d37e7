#pragma once
// The pictures of the map view (floor plans and icons), each decoded once and kept
// while it is drawn. A file is read only when it is at most kMaxFileBytes long and
// declares at most kMaxDimension pixels each way; a picture that cannot be read is a
// null image, tried again when its file changes.

#include <QImage>

#include <map>
#include <string>

class CMapPictureCache {
public:
    static constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxDimension = 8192;

    // Before a paint: nothing is in use yet.
    void BeginPaint();
    // The picture of a stored path (CP932), found as ResolveMapPicture finds it.
    const QImage& Picture(const std::string& storedPath);
    // After a paint: the pictures that it did not use are let go.
    void EndPaint();

    // How many times a file was decoded.
    int Decodes() const { return m_decodes; }

private:
    struct Entry {
        std::string fsPath;
        long long size = -1;
        long long mtime = 0;
        QImage image;
        bool used = false;
    };

    static QImage Decode(const std::string& fsPath);

    std::map<std::string, Entry> m_entries;  // by stored path
    int m_decodes = 0;
};
