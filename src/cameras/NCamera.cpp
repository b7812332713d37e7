#include "cameras/NCamera.h"

#include "app/LogFile.h"
#include "cameras/RecordCopy.h"
#include "cameras/ScheduleArchive.h"
#include "platform/Secret.h"
#include "platform/StringFormat.h"

#include <utility>

CNCamera& CNCamera::operator=(const CNCamera& other) { return AssignStoredFields(*this, other, &CNCamera::recordedFrames); }

namespace {

void TransferPassword(CArchive& ar, std::string& password, std::string& unopened, const std::string& cameraName) {
    if (ar.IsStoring()) {
        if (password.empty() && !unopened.empty()) {
            ar.WriteString(unopened);
            return;
        }
        auto stored = Secret::Protect(password);
        if (!stored) throw ArchiveError("CNCamera: password cannot be protected");
        ar.WriteString(*stored);
        return;
    }
    std::string stored = ar.ReadString();
    unopened.clear();
    auto clear = Secret::Unprotect(stored);
    if (clear) {
        password = std::move(*clear);
        return;
    }
    password.clear();
    unopened = std::move(stored);
    if (theLog.Exists())
        theLog->Write(StrFormat("CNetworkCamera: password of camera %s cannot be opened", cameraName.c_str()));
}

}  // namespace

void CNCamera::Serialize(CArchive& ar) {
    ar.Transfer(name);
    ar.Transfer(address);
    ar.Transfer(number);
    ar.Transfer(port);
    ar.Transfer(displayRate);
    ar.Transfer(status);
    ar.Transfer(notify);
    ar.Transfer(user);
    TransferPassword(ar, password, m_unopenedPassword, name);
    ar.Transfer(reserved1);
    ar.Transfer(homeDir);
    ar.Transfer(mirrorDir);
    ar.Transfer(reserved2);
    ar.Transfer(reserved3);
    ar.Transfer(reserved4);
    ar.Transfer(reserved5);
    ar.Transfer(reserved6);
    ar.Transfer(model);
    ar.Transfer(screen);
    ar.Transfer(recordRate);
    ar.Transfer(recordMode);
    ar.Transfer(preSeconds);
    ar.Transfer(postSeconds);
    ar.Transfer(sensitivity);
    SerializeSchedule(ar, schedule);
    if (ar.IsStoring()) {
        ar.Transfer(flip);
        ar.Transfer(eventAction);
        return;
    }
    const bool known = ar.Major() == 1;
    flip = 0;
    eventAction = 0;
    if (known && ar.Minor() >= 1 && ar.Minor() <= 2) ar.Transfer(flip);
    if (known && ar.Minor() == 2) ar.Transfer(eventAction);
    reserved2 = 1;
    reserved3 = 1;
}
