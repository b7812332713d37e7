// Fuzz target for the FTP control connection's interpreter: arbitrary bytes as the
// text a client sends, fed in blocks to a control connection without sockets, logged
// in with rights the input chooses, on a home folder made anew for every input; the
// uploads may carry bytes of the input, which get the server's verdict on a picture.
// Every reply must be one line with a three-digit code, nothing beside the home may
// change, whatever the paths say, and no link's target is ever removed through the link.

#include "cameras/Camera.h"
#include "platform/TextCodec.h"
#include "servers/FTPControlSocket.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpConnection.h"
#include "servers/FtpDataConnection.h"
#include "servers/FtpSessionHost.h"
#include "servers/FtpUploadPicture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string g_root;

class Host : public IFtpSessionHost {
public:
    int GetUser(std::string_view name, CUser& out) override {
        if (!TextCodec::EqualsNoCase(name, account.name)) return -1;
        out = account;
        return 0;
    }
    bool GetAnalogCamera(std::string_view name, CCamera& out) override {
        if (!TextCodec::EqualsNoCase(name, "door")) return false;
        out.name = "door";
        out.homeDir = account.homeDir;
        return true;
    }
    std::string CameraLoginUser() override { return "byfsyxj"; }
    std::string GoodbyeMessage() override { return "Bye"; }
    void AddTraceLine(const std::string&) override {}
    void AddClient(const std::string&, const std::string&, int) override {}
    void RemoveClient(const std::string&) override {}
    void LoginFailed(const std::string&, const std::string&, const FtpLoginName&) override {}
    // One name stands for those refused after their failures.
    bool LoginRefused(const std::string&, const FtpLoginName& login) override {
        return TextCodec::EqualsNoCase(login.name, "locked");
    }
    void PeerLog(const std::string&, const std::string&) override {}
    const FtpServerOptions& Options() const override { return options; }

    CUser account;
    FtpServerOptions options;
};

// The bytes every upload carries, when the input gives them.
const std::string_view* g_upload = nullptr;

// A data connection that is there at once when asked and never finishes by itself,
// but for an upload of given bytes: it ends at once with the reply the server gives
// for them.
class Data : public IFtpDataConnection {
public:
    Data(CFTPControlSocket& owner, bool connected) : m_owner(owner), m_connected(connected) {}
    bool Connected() const override { return m_connected; }
    bool ConnectFailed() const override { return false; }
    bool Busy() const override { return m_busy; }
    void SendListing(std::string) override { m_busy = true; }
    void RetrieveFile(const std::string&) override { m_busy = true; }
    void StoreFile(const std::string&) override {
        if (!g_upload) {
            m_busy = true;
            return;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(g_upload->data());
        const std::size_t length = FtpUploadPicture::Length(bytes, g_upload->size());
        if (length > 0 && (length > g_upload->size() || bytes[0] != 0xFF || bytes[1] != 0xD8 ||
                           bytes[length - 2] != 0xFF || bytes[length - 1] != 0xD9))
            std::abort();  // a recorded picture runs from FF D8 to FF D9 within the upload
        m_owner.FinishTransfer(length > 0 ? "226 Transfer complete" : "550 Not a JPEG picture, nothing recorded.");
    }
    int PollFd() const override { return -1; }
    short PollEvents() const override { return 0; }
    void OnPollEvents(short) override {}

private:
    CFTPControlSocket& m_owner;
    bool m_connected;
    bool m_busy = false;
};

class Connection : public IFtpConnection {
public:
    bool Send(std::string_view bytes) override {
        // One reply line: "NNN " and text, CR LF at the end and nowhere else.
        if (bytes.size() < 6 || bytes.substr(bytes.size() - 2) != "\r\n" || bytes[3] != ' ' ||
            bytes.find("\r\n") != bytes.size() - 2)
            Fail("malformed reply", bytes);
        for (int i = 0; i < 3; ++i)
            if (bytes[static_cast<std::size_t>(i)] < '0' || bytes[static_cast<std::size_t>(i)] > '9')
                Fail("reply without a code", bytes);
        return true;
    }
    void Close() override {}
    unsigned ThreadId() const override { return 1; }
    IPv4Endpoint Peer() const override { return {{127, 0, 0, 1}, 40000}; }
    IPv4Endpoint Local() const override { return {{127, 0, 0, 1}, 21}; }
    void NoteActivity() override {}
    bool LoggedIn() override { return true; }
    std::unique_ptr<IFtpDataConnection> ListenPassive(CFTPControlSocket& owner, std::uint16_t& port, int&) override {
        port = 5000;
        return std::make_unique<Data>(owner, connectAtOnce);
    }
    std::unique_ptr<IFtpDataConnection> ConnectActive(CFTPControlSocket& owner, const IPv4Endpoint&,
                                                      ConnectStart& result) override {
        result = ConnectStart::Started;
        return std::make_unique<Data>(owner, connectAtOnce);
    }

    static void Fail(const char* what, std::string_view bytes) {
        std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(bytes.size()), bytes.data());
        std::abort();
    }
    bool connectAtOnce = true;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// home/ with a subfolder, files and links in and out; outside/ beside it. The empty
// folder .keep and the file .note can be reached only through the links kept and
// noted (a client's path loses a component's leading dot).
void MakeTree() {
    fs::remove_all(g_root + "/home");
    fs::remove_all(g_root + "/outside");
    fs::create_directories(g_root + "/home/Cam1/deep");
    fs::create_directories(g_root + "/home/empty");
    fs::create_directories(g_root + "/outside/inner");
    Write(g_root + "/home/file.txt", "file");
    Write(g_root + "/home/Cam1/pic.jpg", "\xFF\xD8pic\xFF\xD9");
    Write(g_root + "/outside/keep.txt", "keep");
    fs::create_directory_symlink(g_root + "/outside", g_root + "/home/out");
    fs::create_directory_symlink(g_root + "/home/Cam1", g_root + "/home/in");
    fs::create_directories(g_root + "/home/.keep");
    Write(g_root + "/home/.note", "note");
    fs::create_directory_symlink(g_root + "/home/.keep", g_root + "/home/kept");
    fs::create_symlink(g_root + "/home/.note", g_root + "/home/noted");
}

// What lies beside the home: the names and sizes below outside/.
std::string OutsideState() {
    std::string state;
    for (const auto& e : fs::recursive_directory_iterator(g_root + "/outside"))
        state += e.path().string() + (e.is_regular_file() ? ":" + std::to_string(e.file_size()) : "/") + "\n";
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char dir[] = "/tmp/kavorn-ftp-fuzz-XXXXXX";
    if (::mkdtemp(dir)) {
        g_root = dir;
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        ::setenv("KAVORN_HOME", dir, 1);
    }
    return 0;
}

// Byte 0: bit 0 download, 1 upload, 2 delete, 3 make directory, 4 data connections
// there at once, 5 log in first, 6 the text ends at its first NUL and every upload
// carries the bytes behind it; byte 1: the block size; the rest: the client's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || g_root.empty()) return 0;
    MakeTree();
    const std::string before = OutsideState();
    const std::uint8_t flags = data[0];
    const std::size_t block = 1 + data[1] % 64;
    {
        Host host;
        host.options.maxLine = 512;
        host.options.loginFailDelay = std::chrono::milliseconds(0);  // answered at the next tick
        host.account.name = "fuzz";
        host.account.password = "pw";
        host.account.homeDir = TextCodec::FromFsName(g_root + "/home");
        host.account.downloadRight = flags & 1;
        host.account.uploadRight = (flags >> 1) & 1;
        host.account.deleteRight = (flags >> 2) & 1;
        host.account.makeDirRight = (flags >> 3) & 1;
        Connection connection;
        connection.connectAtOnce = (flags >> 4) & 1;
        CFTPControlSocket control(host, connection);
        if (flags & 32) control.OnReceive("USER fuzz\r\nPASS pw\r\n");
        std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
        std::string_view upload;
        g_upload = nullptr;
        if ((flags & 64) && text.find('\0') != std::string_view::npos) {
            upload = text.substr(text.find('\0') + 1);
            text = text.substr(0, text.find('\0'));
            g_upload = &upload;
        }
        for (std::size_t at = 0; at < text.size() && !control.Closed(); at += block) {
            control.OnReceive(text.substr(at, block));
            control.Tick();
        }
        control.FinishTransfer("226 Transfer complete");
        control.Tick();
        g_upload = nullptr;
    }
    if (OutsideState() != before) Connection::Fail("a path left the home", "");
    if (!fs::is_directory(g_root + "/home/.keep") || !fs::exists(g_root + "/home/.note"))
        Connection::Fail("a link's target was removed", "");
    return 0;
}
