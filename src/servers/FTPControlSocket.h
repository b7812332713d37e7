#pragma once
// The control connection of one FTP client: splits what the client sends into command
// lines, interprets them (20 command words, everything else "502"), keeps the login,
// the current directory and the logged-in account, maps virtual paths under the
// account's home directory, checks the account's rights, builds listings and creates
// the data connections of LIST, RETR and STOR. It sends every reply of the connection,
// also for its data connections.
//
// It runs on its session's thread and reaches the network only through its
// IFtpConnection. Waiting for a data connection is a timed state, not a loop: the lines
// that arrive meanwhile wait in the pending list, and Tick() goes on when the data
// connection is there or the time is up. A failed login is answered after a delay, in
// the same way, and the connection is closed after the third; a login of a name that
// its host refuses for its failures is answered as a failed one at once. Every log line
// goes through the host's folded peer log.

#include "cameras/Camera.h"
#include "platform/Clock.h"
#include "servers/FtpLineBuffer.h"
#include "servers/FtpLoginName.h"
#include "servers/User.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>

class IFtpConnection;
class IFtpDataConnection;
class IFtpSessionHost;

class CFTPControlSocket {
public:
    enum State : int { kIdle = 0, kNotLoggedIn = 1, kListing = 2, kReceiving = 3, kSending = 4 };
    // Access operations of the rights check.
    enum Op : int { kRead = 1, kWrite = 2, kThird = 3, kDelete = 4, kMakeDir = 5, kListOrEnter = 6 };
    // Results of the path checks.
    enum Check : int { kOk = 0, kNotFound = 2, kNoDirectory = 3, kDenied = 5 };

    CFTPControlSocket(IFtpSessionHost& host, IFtpConnection& connection);
    // Removes the client's row and destroys the data connections.
    ~CFTPControlSocket();
    CFTPControlSocket(const CFTPControlSocket&) = delete;
    CFTPControlSocket& operator=(const CFTPControlSocket&) = delete;

    // A block received on the control connection: its lines are interpreted.
    void OnReceive(std::string_view block);
    // Interprets pending lines until none is left or a data connection is awaited.
    void ProcessPending();
    // The timed steps of a data connection wait; call after every poll round.
    void Tick();
    // When Tick next has something to do (max when nothing waits).
    Clock::SteadyPoint NextDeadline() const;
    bool Waiting() const { return m_wait != Wait::None; }
    std::size_t PendingLines() const { return m_pending.size(); }
    // The control connection was closed (QUIT, a failed reply, an over-long line).
    bool Closed() const { return m_closed; }

    // The data connections, for the session's poll loop.
    IFtpDataConnection* PassiveData() const { return m_passive.get(); }
    IFtpDataConnection* ActiveData() const { return m_active.get(); }
    void OnDataEvents(IFtpDataConnection* connection, short revents);

    // One reply line (CR LF is added); 1 sent, 0 failed (the connection is then closed).
    int SendResponse(const std::string& text);
    int GetState() const { return m_state; }
    // A login has succeeded on this connection (a USER since does not undo it).
    bool HasLoggedIn() const { return m_hasLoggedIn; }
    // The data connection's transfer has ended with this final reply (none when empty):
    // back to idle (unless USER came meanwhile), and the data connections go once the
    // caller returns.
    void FinishTransfer(const std::string& reply);
    void DestroyDataConnection();

    IFtpSessionHost& Host() { return m_host; }
    IFtpConnection& Connection() { return m_connection; }

    // Path checks on virtual paths of the logged-in account; local receives the
    // file-system path.
    int CheckFileName(const std::string& path, int op, std::string& local, std::string* entry = nullptr);
    // entry receives the directory's entry as named (a link is not followed there).
    int CheckDirectory(const std::string& path, int op, std::string& local, std::string* entry = nullptr);
    bool CheckAccessRights(int op) const;

    const std::string& CurrentDir() const { return m_currentDir; }
    const std::string& UserName() const { return m_userName; }
    const CUser& Account() const { return m_account; }

private:
    enum class Wait { None, PassiveAccept, ActiveBusy, ActiveConnect, LoginDelay };
    enum class Job { List, Retrieve, Store };

    void ProcessCommand(const std::string& line);
    void HandleTransferDone();
    void Trace(const std::string& text);
    std::string PeerAddress() const;

    void OnUser(const std::string& arg);
    void OnPass(const std::string& arg);
    // A failed PASS of login: logged (folded), answered with the reply after the delay.
    void LoginFailed(const FtpLoginName& login, const char* reply, const char* logText);
    // A PASS of a login refused for its failures: logged (folded), answered at once.
    void RefuseLogin(const FtpLoginName& login);
    void SendDelayedLoginReply();
    void OnPort(const std::string& arg);
    void OnPasv();
    void OnList(const std::string& arg);
    // The file check of a command; a refusal is replied ("550 " and notFound, or
    // "Permission denied.") and, when logged, written to the log.
    bool FileAllowed(const std::string& arg, int op, const char* notFound, bool logged, std::string& local,
                     std::string* entry = nullptr);
    void OnRetr(const std::string& arg);
    void OnStor(const std::string& arg);
    void OnSize(const std::string& arg);
    void OnDele(const std::string& arg);
    void OnRmd(const std::string& arg);
    void OnMkd(const std::string& arg);
    void OnAbor();
    void DoChangeDirectory(const std::string& arg);
    int BuildListing(const std::string& arg, std::string& text);

    void SetListed(const std::string& name);

    // A data connection for the job, after its 150 reply.
    void BeginTransfer(Job job);
    void ConnectActive();
    void StartTransfer();
    void FailTransfer(const char* reply);

    IFtpSessionHost& m_host;
    IFtpConnection& m_connection;
    FtpLineBuffer m_lines;
    std::deque<std::string> m_pending;
    bool m_closed = false;

    std::string m_userName;
    bool m_passiveMode = false;
    int m_dataPort = -1;
    std::string m_dataAddress;
    std::unique_ptr<IFtpDataConnection> m_passive;
    std::unique_ptr<IFtpDataConnection> m_active;
    int m_state = kNotLoggedIn;
    std::string m_currentDir = "/";
    CUser m_account;
    CCamera m_camera;
    std::string m_listedName;  // the client row this connection counts in
    int m_loginFailures = 0;
    bool m_hasLoggedIn = false;
    const char* m_loginReply = nullptr;  // the reply that the delay holds back

    bool m_transferDone = false;
    Wait m_wait = Wait::None;
    Job m_job = Job::List;
    std::string m_jobText;  // the listing, or the file to send
    Clock::SteadyPoint m_deadline{};
};
