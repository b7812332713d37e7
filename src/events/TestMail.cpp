/*
 * Runs one mail job on a worker thread and delivers its result to the user-interface thread. An
 * atomic flag keeps at most one job running at a time.
 */
#include "events/TestMail.h"

#include "app/UserNotices.h"
#include "platform/DialogNumbers.h"

#include <cstdlib>

CTestMail::CTestMail(MailClientOptions options) : m_options(options) {}

CTestMail::~CTestMail() {
    m_workers.StopAll();
    m_log.FlushAll();
}

bool CTestMail::Start(std::function<void(int result)> done) {
    // exchange sets the flag and returns its old value, so a second Start during a run returns
    // false.
    if (m_running.exchange(true)) return false;
    const bool started = m_workers.Start([this, done = std::move(done)](SocketWaker& waker) {
        MailClientOptions options = m_options;
        options.waker = &waker;
        options.log = &m_log;
        CMailSend job(options);
        const int result = job.MailSendMain(1, std::string(), std::string(), std::string());
        // The log folds are flushed only when the mail went.
        if (result == 0) m_log.FlushAll();
        // The flag is cleared before the result is posted, so done may start the next test mail.
        m_running = false;
        UserNotices().PostCall([done, result] { done(result); });
    });
    // When the worker never started, the flag is released here; otherwise no later Start could
    // succeed.
    if (!started) m_running = false;
    return started;
}

MailClientOptions CTestMail::OptionsFromEnvironment() {
    MailClientOptions options;
    auto port = [](const char* name, std::uint16_t fallback) {
        const char* text = std::getenv(name);
        // The reader is asked for a value from 1 to 65535. An unset variable or a value it does
        // not return keeps the fallback port.
        const std::optional<int> value = text ? ReadDialogUnsignedIn(text, 1, 65535) : std::nullopt;
        return value ? static_cast<std::uint16_t>(*value) : fallback;
    };
    options.smtpPort = port("KAVORN_TEST_SMTP_PORT", options.smtpPort);
    options.popPort = port("KAVORN_TEST_POP_PORT", options.popPort);
    return options;
}
