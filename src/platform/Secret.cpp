/*
 * Encrypts and decrypts stored passwords with libsodium secretbox under one per-user key file.
 * Protect and Unprotect each get the key through LoadKey, which reads the key file or, on first
 * use, creates the configuration folders and writes a fresh random key. Each copy of the key is
 * wiped after use. Unprotect returns values without the marker unchanged.
 */
#include "platform/Secret.h"

#include "platform/AtomicFile.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Serialises LoadKey, so two threads of this process never both create a key file.
std::mutex g_keyMutex;

std::string ConfigDir() {
    // Only absolute XDG_CONFIG_HOME or HOME values count; with neither, the empty result makes
    // KeyFilePath empty and key loading fail.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/kavorn";
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.config/kavorn";
    return {};
}

bool MakeDirs(const std::string& path) {
    // Creates each prefix that ends before a slash, then the whole path, so "/a/b" makes "/a" and
    // then "/a/b"; folders that already exist are accepted.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Loads the key, creating it on first use. Empty on failure.
std::vector<unsigned char> LoadKey() {
    std::lock_guard lock(g_keyMutex);
    if (sodium_init() < 0) return {};
    const std::string path = Secret::KeyFilePath();
    if (path.empty()) return {};
    std::string bytes;
    if (AtomicFile::ReadAll(path, bytes)) {
        // A key file of the wrong size is refused rather than replaced.
        if (bytes.size() != crypto_secretbox_KEYBYTES) return {};
        return {bytes.begin(), bytes.end()};
    }
    if (!MakeDirs(ConfigDir())) return {};
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(key.data());
    // Created exclusively: when another process made it meanwhile, take that one.
    std::string temp = path + ".new";
    ::unlink(temp.c_str());
    // The key is written under a temporary name and then linked into place. link() never replaces
    // an existing file, so a key file that another process installed meanwhile is kept.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::link(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        // When the link failed because another process installed its key first, that key is read
        // back and used instead of the one just generated.
        if (AtomicFile::ReadAll(path, bytes) && bytes.size() == crypto_secretbox_KEYBYTES) return {bytes.begin(), bytes.end()};
        return {};
    }
    ::unlink(temp.c_str());
    return key;
}

}  // namespace

namespace Secret {

std::string KeyFilePath() {
    std::string dir = ConfigDir();
    return dir.empty() ? std::string() : dir + "/secret.key";
}

bool IsProtected(const std::string& stored) { return std::string_view(stored).starts_with(kMarker); }

std::optional<std::string> Protect(const std::string& clear) {
    if (clear.empty()) return std::string();
    auto key = LoadKey();
    if (key.empty()) return std::nullopt;
    // Layout: the nonce first, then the MAC and ciphertext written by crypto_secretbox_easy; a
    // 5-byte password gives NONCEBYTES + MACBYTES + 5 bytes.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminator
    return std::string(kMarker) + text;
}

std::optional<std::string> Unprotect(const std::string& stored) {
    if (!IsProtected(stored)) return stored;
    std::string_view text = std::string_view(stored).substr(std::string_view(kMarker).size());
    if (text.empty()) return std::nullopt;  // the marker alone
    // Decoded base64 is never longer than its text, so a buffer of the text's length is enough.
    std::vector<unsigned char> box(text.size());
    size_t boxLen = 0;
    if (sodium_init() < 0 ||
        sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &boxLen, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    auto key = LoadKey();
    if (key.empty()) return std::nullopt;
    // The plain text length is the box minus nonce and MAC; the minimum-length check above keeps
    // that from going negative.
    std::string clear(boxLen - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                       boxLen - crypto_secretbox_NONCEBYTES, box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (r != 0) return std::nullopt;
    return clear;
}

}  // namespace Secret
