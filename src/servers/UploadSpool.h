#pragma once
// Holds one upload until it is complete: in memory up to a limit, beyond it in an
// unnamed temporary file (in the given folder, so that a large upload lands on the
// recordings' disk and not in memory). View() gives the whole upload in one piece.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class UploadSpool {
public:
    // folder: file-system path of the temporary file's folder (the system's when empty).
    UploadSpool(std::size_t memoryLimit, std::string folder);
    ~UploadSpool();
    UploadSpool(const UploadSpool&) = delete;
    UploadSpool& operator=(const UploadSpool&) = delete;

    // False when the temporary file cannot take the bytes (then nothing more is taken).
    bool Append(const std::uint8_t* data, std::size_t length);
    std::size_t Size() const { return m_size; }
    bool Failed() const { return m_failed; }
    bool InFile() const { return m_fd >= 0; }
    // Everything appended; empty when nothing was or the file cannot be mapped.
    std::span<const std::uint8_t> View();

private:
    bool MoveToFile();
    void Unmap();

    std::size_t m_limit;
    std::string m_folder;
    std::vector<std::uint8_t> m_memory;
    int m_fd = -1;
    std::size_t m_size = 0;
    bool m_failed = false;
    void* m_map = nullptr;
    std::size_t m_mapped = 0;
};
