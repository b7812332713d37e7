#pragma once
// The mail settings dialog's test mail: one mail job with its messages shown, run on
// a thread of its own so that the window stays usable. The client's messages are
// posted through UserNotices(), and so is the result, one test mail at a time. Its
// event-log lines are folded while the object lives, so a server that fails every test
// mail adds one line and a count an hour; a test mail that goes ends the folds.

#include "events/MailSend.h"
#include "platform/WorkerGroup.h"

#include <atomic>
#include <functional>

class CTestMail {
public:
    explicit CTestMail(MailClientOptions options = {});
    // Wakes a test mail that waits on its server and joins its thread.
    ~CTestMail();
    CTestMail(const CTestMail&) = delete;
    CTestMail& operator=(const CTestMail&) = delete;

    // Sends the test mail with the published settings; done gets the client's result
    // (0 sent) on the user-interface thread. False when one runs already.
    bool Start(std::function<void(int result)> done);
    bool Running() const { return m_running.load(); }

    // The client's ports: the servers', or KAVORN_TEST_SMTP_PORT and
    // KAVORN_TEST_POP_PORT of the environment (tests give their own servers so).
    static MailClientOptions OptionsFromEnvironment();

private:
    MailClientOptions m_options;
    MailLog m_log;
    std::atomic<bool> m_running{false};
    WorkerGroup m_workers;  // last: joined before the rest goes
};
