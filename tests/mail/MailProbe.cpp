// Runs one step of the station's mail handling in the program folder (KAVORN_HOME) as
// the station does, with Kavorn.ini, evdata.dat and maildata.dat as they lie there, and
// prints what came of it as JSON (CP932 texts as hex), for the tests against real
// mail servers.
//
//   mail_probe [options] send [--test] [--body HEX] [--picture PATH NAME]
//                                     one mail through the client
//   mail_probe [options] event KIND [--notify N] [--type T] [--name HEX] [--ip TEXT]
//                                [--camera HEX] [--picture FILE]
//                                     one event through the executor, until it has run
//   mail_probe [options] pass         one mail-sending pass
// options: --smtp-port N, --pop-port N, --timeout-ms N, --limit-ms N (the whole send),
//          --data-reply-ms N (the reply to the end of the data)

#include "app/Config.h"
#include "app/LogFile.h"
#include "app/UserNotices.h"
#include "events/EventAction.h"
#include "events/EventActData.h"
#include "events/EventWindow.h"
#include "events/MailSend.h"
#include "platform/AtomicFile.h"
#include "platform/ProcessSignals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes each byte as two lowercase hex digits, high half first, so 0x41 prints as "41" and the
// JSON never needs escapes.
std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Undoes Hex for the --body, --name and --camera arguments, two digits at a time: "4142" gives
// "AB", and an odd last digit is dropped.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A text as a JSON string of its hex digits.
std::string Quoted(const std::string& s) { return "\"" + Hex(s) + "\""; }

// One JSON object per queued mail, in queue order, with every text hex-quoted and the camera type
// as a plain number.
std::string QueueJson(const std::vector<CMailData>& queue) {
    std::string out = "[";
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const CMailData& m = queue[i];
        if (i) out += ",";
        out += "{\"body\":" + Quoted(m.body) + ",\"picturePath\":" + Quoted(m.picturePath) +
               ",\"pictureName\":" + Quoted(m.pictureName) + ",\"cameraType\":" + std::to_string(m.cameraType) +
               ",\"cameraName\":" + Quoted(m.cameraName) + "}";
    }
    return out + "]";
}

// Lists the rows the event window holds, each with its kind number, camera name and text.
std::string RowsJson(const CEventWindowRows& window) {
    std::string out = "[";
    bool first = true;
    for (const EventRow& row : window.Rows()) {
        if (!first) out += ",";
        first = false;
        out += "{\"kind\":" + std::to_string(row.kind) + ",\"cameraName\":" + Quoted(row.cameraName) +
               ",\"text\":" + Quoted(row.text) + "}";
    }
    return out + "]";
}

// TakeMessages empties the notice queue, so this is called once, after the step has run.
std::string MessagesJson(QueuedUserNotices& notices) {
    std::string out = "[";
    bool first = true;
    for (const MessageNotice& m : notices.TakeMessages()) {
        if (!first) out += ",";
        first = false;
        out += Quoted(m.text);
    }
    return out + "]";
}

// Returns 2, which main passes on as the exit code.
int Usage() {
    std::fprintf(stderr, "usage: mail_probe [--smtp-port N] [--pop-port N] [--timeout-ms N] [--limit-ms N] "
                         "[--data-reply-ms N] send|event|pass ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ProcessSignals::IgnoreSigpipe();
    std::vector<std::string> args(argv + 1, argv + argc);
    MailClientOptions options;
    std::size_t at = 0;
    // Leading options come as name and value pairs until the first argument that does not start
    // with "--", which is the command. A value that is not a number reads as 0 through atoi, and
    // an unknown name ends with usage.
    for (; at + 1 < args.size() && args[at].starts_with("--"); at += 2) {
        const int value = std::atoi(args[at + 1].c_str());
        if (args[at] == "--smtp-port") options.smtpPort = static_cast<std::uint16_t>(value);
        else if (args[at] == "--pop-port") options.popPort = static_cast<std::uint16_t>(value);
        else if (args[at] == "--timeout-ms") options.timeout = std::chrono::milliseconds(value);
        else if (args[at] == "--limit-ms") options.sessionLimit = std::chrono::milliseconds(value);
        else if (args[at] == "--data-reply-ms") options.dataReplyTimeout = std::chrono::milliseconds(value);
        else return Usage();
    }
    // With only options, or no arguments, no command is left.
    if (at >= args.size()) return Usage();
    const std::string command = args[at++];
    // Looks only after the command for NAME and returns up to COUNT arguments that follow it. It
    // returns fewer when the list ends first and none when NAME is absent.
    auto option = [&](const std::string& name, std::size_t count = 1) -> std::vector<std::string> {
        for (std::size_t i = at; i < args.size(); ++i)
            if (args[i] == name) return {args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(std::min(args.size(), i + 1 + count))};
        return {};
    };

    // The logs, the log folder and the configuration are set up before any mail step. The notice
    // queue and an open event window are installed too, so whatever the step reports lands where
    // the JSON output reads it.
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    CreateLogFolder();
    CConfig().Load();
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    auto window = std::make_shared<CEventWindowRows>();
    window->SetOpen(true);
    InstallEventWindow(window);

    int rc = 0;
    std::string extra;
    if (command == "send") {
        // --test counts anywhere after the command.
        const bool test = std::find(args.begin() + static_cast<long>(at), args.end(), "--test") != args.end();
        const std::vector<std::string> body = option("--body");
        const std::vector<std::string> picture = option("--picture", 2);
        CMailSend job(options);
        // The client gets 1 for a test mail. A picture is passed only when both PATH and NAME were
        // given; otherwise both are empty.
        rc = job.MailSendMain(test ? 1 : 0, body.empty() ? std::string() : Unhex(body[0]),
                              picture.size() == 2 ? picture[0] : std::string(),
                              picture.size() == 2 ? picture[1] : std::string());
        // Adds the client's final state to the output.
        extra = ",\"state\":" + std::to_string(job.State());
    } else if (command == "event" || command == "pass") {
        // The event data is created and filled before the executor, which then sends with the
        // options from the command line.
        theEventActData.Create();
        theEventActData->SerializeFile(false);
        theEventAction.Create();
        theEventAction->SetMailOptions(options);
        if (command == "event") {
            if (at >= args.size()) return Usage();
            // KIND is the first argument after the command; atoi turns anything else into 0.
            const int kind = std::atoi(args[at].c_str());
            // Gives the first argument after NAME, or FALLBACK when NAME is absent.
            auto value = [&](const char* name, const std::string& fallback) {
                const std::vector<std::string> v = option(name);
                return v.empty() ? fallback : v[0];
            };
            std::string pictureBytes;
            const std::string pictureFile = value("--picture", "");
            // A picture file that cannot be read ends with exit code 2 and no JSON.
            if (!pictureFile.empty() && !AtomicFile::ReadAll(pictureFile, pictureBytes)) return 2;
            // Notify defaults to 1 and type to 0. The picture goes in as a pointer and a length,
            // null when there are no bytes, so an empty file counts as no picture.
            rc = theEventAction->Execute(kind, std::atoi(value("--notify", "1").c_str()),
                                         std::atoi(value("--type", "0").c_str()), Unhex(value("--name", "")),
                                         value("--ip", ""), Unhex(value("--camera", "")),
                                         pictureBytes.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(pictureBytes.data()),
                                         static_cast<int>(pictureBytes.size()));
            // Waiting up to 30 seconds for the executor to go idle lets the queue read below show
            // what the event left behind.
            theEventAction->WaitIdle(std::chrono::seconds(30));
        } else {
            rc = theEventAction->SendQueuedMail();
        }
        // The queue is read before Stop, while the executor still holds it.
        extra = ",\"queue\":" + QueueJson(theEventAction->MailQueue());
        theEventAction->Stop();
    } else {
        return Usage();
    }
    // rc is the step's own result; the process returns 0 whenever it gets this far.
    std::printf("{\"rc\":%d%s,\"rows\":%s,\"messages\":%s}\n", rc, extra.c_str(), RowsJson(*window).c_str(),
                MessagesJson(notices).c_str());
    // The window and the notice queue are locals of main, so they are uninstalled before main
    // returns. The singletons are then destroyed in the reverse order of their creation.
    InstallEventWindow(nullptr);
    InstallUserNotices(nullptr);
    if (theEventAction.Exists()) theEventAction.Destroy();
    if (theEventActData.Exists()) theEventActData.Destroy();
    theEventLog.Destroy();
    theLog.Destroy();
    return 0;
}
