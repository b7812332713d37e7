/*
 * Holds the event settings records of evdata.dat behind m_lock and hands out copies of them. The
 * first GetData on an empty store fills it with the built-in records. SetData replaces all records
 * under the lock and saves after the lock is released. Loaded bounds each program line read from
 * the file to the length the event dialog accepts.
 */
#include "events/EventActData.h"

#include "events/ProgramLine.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

const DataFileKind CEventActData::kFile = {"CEventActData", "evdata.dat", "Vesk Soft - Sightwarden Event Act Data v", 0,
                                           "evdata_", ExistingBackup::Stays};

Global<CEventActData> theEventActData("theEventActData");

CEventActData::CEventActData() : CDataStore(kFile, GetDataMode::Replace) {}

std::vector<CEventData> CEventActData::BuiltinEvents() {
    const struct {
        int enabled;
        const char* message;
    } builtins[] = {
        {1, "カメラ(%DSC)の接続が復帰しました。"},
        {1, "カメラ(%DSC)で接続エラーが発生しました。"},
        {0, "カメラ(%DSC)で動体検知しました。"},
        {1, "録画異常から復帰しました。"},
        {1, "録画異常が発生しました。"},
    };
    std::vector<CEventData> out;
    // The bound of 5 matches the five entries of builtins, so kind is both the array index and the
    // event kind; every built-in shows on screen, writes the log and beeps, and only kind 2 starts
    // disabled.
    for (int kind = 0; kind < 5; ++kind) {
        CEventData& e = out.emplace_back();
        e.kind = kind;
        e.enabled = builtins[kind].enabled;
        e.showOnScreen = 1;
        e.writeLog = 1;
        e.message = Mb(builtins[kind].message);
        e.scope = 0;
        e.beep = 1;
    }
    return out;
}

void CEventActData::GetData(std::vector<CEventData>& out) {
    std::lock_guard lock(m_lock);
    out.clear();
    // The built-ins go into m_records itself, so later FindEvent calls find them too, though
    // nothing here writes them to the file.
    if (m_records.empty()) m_records = BuiltinEvents();
    AppendCopies(m_records, out);
}

int CEventActData::SetData(const std::vector<CEventData>& in) {
    {
        std::lock_guard lock(m_lock);
        // Swapping with an empty vector also gives the old storage back, which clear alone would
        // keep.
        std::vector<CEventData>().swap(m_records);
        AppendCopies(in, m_records);
    }
    // The inner scope ends the lock before the file is written, so readers wait only for the
    // replacement.
    return SerializeFile(true);
}

int CEventActData::FindEvent(int kind, CEventData& out) const {
    std::lock_guard lock(m_lock);
    for (const CEventData& record : m_records) {
        if (record.kind == kind) {
            out = record;
            return 1;
        }
    }
    return 0;
}

void CEventActData::Loaded(CEventData& record) {
    // Lengths are in bytes; a line of exactly kLineLimit bytes is kept, and a longer one is logged
    // with both lengths before TextCodec::Truncate cuts it.
    if (record.programLine.size() <= ProgramLine::kLineLimit) return;
    Log(StrFormat("the program line of event %d is %zu bytes long; cut to %zu", record.kind, record.programLine.size(),
                  ProgramLine::kLineLimit));
    record.programLine = TextCodec::Truncate(record.programLine, ProgramLine::kLineLimit);
}
