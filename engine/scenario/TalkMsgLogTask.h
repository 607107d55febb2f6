// The backlog: the last messages, newest first, one of which is shown in the
// current message's place while the backlog is open, with its voice on
// request.
#pragma once

#include <vector>

#include "engine/scenario/TalkMsgTask.h"

namespace DuruZudo {

class CTalkMsgLogTask : public ITalkMsgTaskBase {
public:
    static constexpr int kDefaultCapacity = TalkMessageManagerData::kDefaultBacklogCapacity;

    using ITalkMsgTaskBase::ITalkMsgTaskBase;
    ~CTalkMsgLogTask() override;

    // Name and text only while open.
    void Draw() override;

    // At the front; the oldest entries beyond the capacity go.
    void Add(const MSG_INFO& message);
    // The whole list at once, newest first, held to the capacity.
    void SetEntries(std::vector<MSG_INFO> entries);
    void Clear();
    // The limit of later adds (0 or more).
    void SetCapacity(int capacity);
    int GetCapacity() const { return m_Capacity; }
    const std::vector<MSG_INFO>& GetEntries() const { return m_Entries; }

    // Entry i shown at once, or the backlog closed when there is none.
    void OpenAt(int index);
    void Close();
    // Paging starts at entry `first` (1 when the newest entry is the line
    // still on screen): older from a closed backlog opens it there, newer
    // from there closes it.
    void Older(int first = 0);
    void Newer(int first = 0);
    bool HasOlder(int first = 0) const;
    bool IsOpen() const { return m_Open; }
    // The entry shown while open, else 0.
    int GetIndex() const { return m_Open ? m_Index : 0; }

    bool IsVoiceAvailable();
    void ReplayVoice();
    void StopVoice();
    CSoundEx& GetVoice() { return m_Voice; }

private:
    bool _Exists(int index) const { return index >= 0 && index < static_cast<int>(m_Entries.size()); }

    std::vector<MSG_INFO> m_Entries;  // newest first
    int m_Capacity = kDefaultCapacity;
    bool m_Open = false;
    int m_Index = 0;
    CSoundEx m_Voice;
};

}  // namespace DuruZudo
