#pragma once
// Appending frames to recording files. One lock per file (its folder's identity and its
// name, however the path spells the folder), shared by every writer of the process
// (network, analog, FTP), is held from the test whether the file is new
// to the end of the write, so frames never interleave and only the first frame of a file
// gets the file header. A frame (header and picture) goes out in one checked write on
// an O_APPEND descriptor, straight to the file (a crash loses nothing written); a write
// that falls short (a full disk) is cut off again, so the file ends with its last whole
// frame, and a file that would hold no frame at all is removed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class RecordFile {
public:
    enum class Result { Written, OpenFailed, WriteFailed };

    // Builds the header for the frame: newFile when the file was empty; returns its
    // length (at most RecordHeader::kBufferSize bytes into out).
    using HeaderBuilder = std::function<std::size_t(bool newFile, std::uint8_t* out)>;

    // Locks the file at the file-system path, opens it (creating it) and appends the
    // header and the picture. The calling thread keeps its last two files open for
    // their next frames; each append looks the path up first and opens it anew when
    // the file was removed or replaced, so a frame always goes into the file the path
    // names.
    static Result Append(const std::string& fsPath, const HeaderBuilder& header, const std::uint8_t* data,
                         std::size_t length);

    // An open file whose appends keep the file's lock from Open to Close (an upload
    // that arrives block by block).
    class Locked {
    public:
        Locked() = default;
        ~Locked() { Close(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

        bool Open(const std::string& fsPath);
        bool IsOpen() const { return m_fd >= 0; }
        bool Empty() const;  // the file holds no byte yet
        // The header and the data in one checked write; a short one is cut off again.
        // false when it failed.
        bool Write(const std::uint8_t* header, std::size_t headerLength, const std::uint8_t* data,
                   std::size_t length);
        void Close();

    private:
        int m_fd = -1;
        std::string m_path;
        std::shared_ptr<std::mutex> m_lock;
    };

    // The errno of the calling thread's last write that failed (Append, Locked::Write),
    // and of its last open that failed (Append, Locked::Open).
    static int LastWriteError();
    static int LastOpenError();

    // The lock of the file a path names (for tests and for writers that hold it
    // themselves); every spelling of its folder gives the same lock.
    static std::shared_ptr<std::mutex> LockFor(const std::string& fsPath);
};
