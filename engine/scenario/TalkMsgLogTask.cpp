/*
 * Keeps a newest-first list of messages and shows one of them through the name and text strings of
 * the shared base. Add and SetEntries fill the list, OpenAt is the one way into the open state,
 * and Older and Newer page by handing it a neighbouring index. m_Index has a meaning only while
 * m_Open is set.
 */
#include "engine/scenario/TalkMsgLogTask.h"

#include <algorithm>
#include <utility>

namespace DuruZudo {

CTalkMsgLogTask::~CTalkMsgLogTask() = default;

void CTalkMsgLogTask::Draw() {
    if (m_Open) ITalkMsgTaskBase::Draw();
}

void CTalkMsgLogTask::Add(const MSG_INFO& message) {
    m_Entries.insert(m_Entries.begin(), message);
    if (static_cast<int>(m_Entries.size()) > m_Capacity) m_Entries.resize(static_cast<size_t>(m_Capacity));
}

void CTalkMsgLogTask::SetEntries(std::vector<MSG_INFO> entries) {
    if (static_cast<int>(entries.size()) > m_Capacity) entries.resize(static_cast<size_t>(m_Capacity));
    m_Entries = std::move(entries);
}

void CTalkMsgLogTask::Clear() { m_Entries.clear(); }

// Never negative, so the casts to size_t in Add and SetEntries hold.
void CTalkMsgLogTask::SetCapacity(int capacity) { m_Capacity = std::max(capacity, 0); }

void CTalkMsgLogTask::OpenAt(int index) {
    if (!_Exists(index)) {
        Close();
        return;
    }
    m_Index = index;
    m_Open = true;
    _Layout(m_Entries[static_cast<size_t>(index)]);
    m_Name.ShowNow();
    m_Text.ShowNow();
}

void CTalkMsgLogTask::Close() {
    m_Open = false;
    m_Name.HideNow();
    m_Text.HideNow();
}

void CTalkMsgLogTask::Older(int first) {
    if (!m_Open) {
        OpenAt(first);
    } else if (_Exists(m_Index + 1)) {
        OpenAt(m_Index + 1);
    }
}

void CTalkMsgLogTask::Newer(int first) {
    if (!m_Open) {
        OpenAt(first);
    } else if (m_Index <= first) {
        Close();
    } else if (_Exists(m_Index - 1)) {
        OpenAt(m_Index - 1);
    }
}

bool CTalkMsgLogTask::HasOlder(int first) const { return _Exists(m_Open ? m_Index + 1 : first); }

bool CTalkMsgLogTask::IsVoiceAvailable() {
    // The index is tested again because Clear or SetEntries can shorten the list while the backlog
    // is open.
    return m_Open && _Exists(m_Index) && IsVoiceAudible(m_Config, m_Entries[static_cast<size_t>(m_Index)].voiceFile);
}

void CTalkMsgLogTask::ReplayVoice() {
    if (IsVoiceAvailable()) _PlayVoice(m_Voice, m_Entries[static_cast<size_t>(m_Index)]);
}

void CTalkMsgLogTask::StopVoice() { m_Voice.Stop(); }

}  // namespace DuruZudo
