/*
 * Turns the event action dialog's control values into an edited CEventData, or refuses at the
 * first text that CP932 cannot hold or that is longer than kMaxEventText bytes. It also merges an
 * edited record into the event list's working copy of all records.
 */
#include "events/EventActDlgCheck.h"

#include "platform/TextCodec.h"

namespace {

// A refusal leaves ok false and data default; only the field and the UTF-8 message, converted with
// Mb, are set.
EventActCheckResult Refuse(EventActField field, const char* utf8Message) {
    EventActCheckResult r;
    r.field = field;
    r.message = Mb(utf8Message);
    return r;
}

// A nullopt text, one CP932 cannot hold, fails the same way as one over 256 bytes; exactly 256
// bytes passes.
bool Fits(const std::optional<std::string>& text) { return text && text->size() <= kMaxEventText; }

// Keeps the cut Loaded makes when reading the file at the same bound as this check when saving.
static_assert(ProgramLine::kLineLimit == kMaxEventText, "a stored program line is bounded to what the dialog takes");

}  // namespace

// The checks run in the dialog's order, so the first failing field is the one reported and the
// fields after it are not examined.
EventActCheckResult CheckEventActDlg(int kind, const EventActInput& in, const CEventData& edited,
                                     const std::function<bool(const std::string&)>& isProgram) {
    CEventData d = edited;
    d.enabled = in.enabledSelection != 0 ? 1 : 0;
    d.showOnScreen = in.showOnScreen ? 1 : 0;
    d.writeLog = in.writeLog ? 1 : 0;
    if (!Fits(in.message)) return Refuse(EventActField::Message, "画面表示メッセージを256文字以内で設定してください。");
    d.message = *in.message;
    d.scope = in.allCameras ? 0 : 1;
    if (!Fits(in.popupText)) return Refuse(EventActField::Popup, "ポップアップメッセージを256文字以内で設定してください。");
    d.popupText = *in.popupText;
    // The executor cuts the program path at its limit: a longer one would name another file.
    if (!Fits(in.programLine) || ProgramPathLength(*in.programLine, isProgram) > ProgramLine::kPartLimit)
        return Refuse(EventActField::Program, "外部アプリパスを256文字以内で設定してください。");
    d.programLine = *in.programLine;
    if (!Fits(in.mailText)) return Refuse(EventActField::Mail, "メールメッセージを256文字以内で設定してください。");
    d.mailText = *in.mailText;
    // For every kind but 2 the picture flag is stored as 0, whatever the checkbox says.
    d.attachPicture = kind == 2 && in.attachPicture ? 1 : 0;
    d.beep = in.beep ? 1 : 0;
    if (!Fits(in.soundFile)) return Refuse(EventActField::Sound, "音声ファイルパスを256文字以内で設定してください。");
    d.soundFile = *in.soundFile;

    EventActCheckResult ok;
    ok.ok = true;
    ok.data = std::move(d);
    return ok;
}

void StoreEditedEvent(std::vector<CEventData>& working, int kind, const CEventData& edited) {
    CEventData* target = nullptr;
    for (CEventData& record : working)
        if (record.kind == kind) {
            target = &record;
            break;
        }
    // A new record gets only its kind before the copy below; an existing record keeps its kind and
    // any field not copied.
    if (!target) {
        target = &working.emplace_back();
        target->kind = kind;
    }
    target->enabled = edited.enabled;
    target->showOnScreen = edited.showOnScreen;
    target->writeLog = edited.writeLog;
    target->message = edited.message;
    target->scope = edited.scope;
    target->popupText = edited.popupText;
    target->programLine = edited.programLine;
    target->mailText = edited.mailText;
    target->attachPicture = edited.attachPicture;
    target->soundFile = edited.soundFile;
    target->beep = edited.beep;
}
