/*
 * Plays a long file through a three second ring buffer that a feeder thread keeps filled from the
 * decoder. Play and Replay start the feeder through _Start; ThreadProc fills the ring, sets it
 * going, tops it up each second and, when the data ends, writes silence until the play cursor has
 * passed m_DataEnd. Stop and Pause end it through _Halt. The state is shared under m_Lock, which
 * the feeder takes as well, so m_Feeder.Stop, which joins it, must be called with the lock
 * released, while RequestStop may be called under it.
 */
#include "engine/sound/WaveSoundDSStream.h"

#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/sound/DirectSound.h"
#include "engine/sound/DirectSoundBuffer.h"
#include "engine/sound/WaveSoundDSStatic.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

namespace {
// A further pass follows only a failed one that could be recovered, so the feeder gives up after
// the fifth.
constexpr int kPasses = 5;
// Each fill reaches two seconds ahead, so a refill every second leaves about one second of slack.
constexpr DWORD kRefillMs = 1000;
constexpr DWORD kDrainMs = 10;
// Bounds the wait in _Start, as a feeder that quits early does not set the event.
constexpr DWORD kStartWaitMs = 500;
constexpr uint32_t kPlayingBits = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
}  // namespace

CWaveSoundDSStream::CWaveSoundDSStream(CDirectSound* device) : m_Device(device) {}

CWaveSoundDSStream::~CWaveSoundDSStream() {
    Close();
    m_Feeder.Stop();
}

bool CWaveSoundDSStream::IsValid() {
    // Also called by methods that already hold the lock, so the lock must let the same thread
    // enter again.
    CCriticalLock lock(m_Lock);
    return m_Device != nullptr && m_Buffer != nullptr;
}

CWaveSoundDSStream::Ring CWaveSoundDSStream::_Ring() {
    // At 176400 bytes a second the ring is 529200 bytes, with marks at 176400 and 352800. The
    // decoder must be open, as its format is not checked here.
    const uint32_t size = 3 * m_Decoder.GetFormat()->nAvgBytesPerSec;
    return Ring{size, size / 3, static_cast<uint32_t>(uint64_t{size} * 2 / 3)};
}

bool CWaveSoundDSStream::CreateFromAudioFile(const std::string& name, IAudioFile* decoder) {
    if (decoder == nullptr || decoder->GetFormat() == nullptr) return false;
    // The caller's decoder serves only as a check: the feeder reads on long after this call, so
    // the stream opens a decoder of its own.
    return Open(name);
}

bool CWaveSoundDSStream::Open(const std::string& name) {
    Close();
    CCriticalLock lock(m_Lock);
    if (!m_Decoder.Open(name) || m_Decoder.GetFormat() == nullptr || !_CreateBuffer(m_Decoder.GetFormat())) {
        _ReleaseBuffer();
        m_Decoder.Close();
        return false;
    }
    m_Name = name;
    m_PausedPos = 0.0;
    m_Loop = m_Paused = m_StartPending = false;
    m_DataEnd = 0;
    SetCurrentPos(0.0);
    return true;
}

bool CWaveSoundDSStream::_CreateBuffer(const WAVEFORMATEX* format) {
    _ReleaseBuffer();
    m_Buffer = new CDirectSoundBuffer(m_Device);
    const uint32_t size = 3 * format->nAvgBytesPerSec;
    if (m_Buffer->Create(format, size, false)) return true;
    _ReleaseBuffer();
    return false;
}

void CWaveSoundDSStream::_ReleaseBuffer() {
    delete m_Buffer;
    m_Buffer = nullptr;
}

void CWaveSoundDSStream::Close() {
    if (IsPlay()) Stop();
    // Joined even when nothing plays, before the buffer and decoder it uses are taken away, and
    // before the lock it may be waiting for is entered.
    m_Feeder.Stop();
    CCriticalLock lock(m_Lock);
    _ReleaseBuffer();
    m_Decoder.Close();
    m_Name.clear();
    m_PausedPos = 0.0;
    m_Loop = m_Paused = m_StartPending = false;
    m_DataEnd = 0;
}

bool CWaveSoundDSStream::SetCurrentPos(double seconds) {
    CCriticalLock lock(m_Lock);
    // Moves only the decoder: what the ring already holds is heard first, and Play or Replay seeks
    // again to its own start.
    return m_Decoder.Seek(seconds);
}

double CWaveSoundDSStream::GetCurrentPos() {
    CCriticalLock lock(m_Lock);
    uint32_t play = 0, write = 0;
    const WAVEFORMATEX* format = m_Decoder.GetFormat();
    if (!IsValid() || format == nullptr || format->nAvgBytesPerSec == 0 ||
        !m_Buffer->GetCurrentPosition(&play, &write)) {
        return 0.0;
    }
    const uint32_t ring = _Ring().size;
    // The decoder is ahead of the ear by the bytes between the play cursor and m_DataEnd. With a
    // ring of 529200, data end 100000 and cursor 400000, that is 229200 bytes or 1.3 s, so a
    // decoder at 10.0 s means 8.7 s is heard.
    const uint32_t buffered = m_DataEnd >= play ? m_DataEnd - play : m_DataEnd + ring - play;
    const double position = m_Decoder.Tell() - static_cast<double>(buffered) / format->nAvgBytesPerSec;
    // Negative after a loop went round: a decoder at 0.5 s with 1.3 s buffered in a 60 s file
    // gives -0.8, hence 59.2.
    return position < 0.0 ? position + m_Decoder.GetLength() : position;
}

bool CWaveSoundDSStream::SetVolume(int volume) {
    CCriticalLock lock(m_Lock);
    return IsValid() && m_Buffer->SetVolume(volume);
}

int CWaveSoundDSStream::GetVolume() {
    CCriticalLock lock(m_Lock);
    int32_t volume = 0;
    return IsValid() && m_Buffer->GetVolume(&volume) ? volume : 0;
}

bool CWaveSoundDSStream::SetPan(int pan) {
    CCriticalLock lock(m_Lock);
    return IsValid() && m_Buffer->SetPan(pan);
}

int CWaveSoundDSStream::GetPan() {
    CCriticalLock lock(m_Lock);
    int32_t pan = 0;
    return IsValid() && m_Buffer->GetPan(&pan) ? pan : 0;
}

bool CWaveSoundDSStream::SetFrequency(int frequency) {
    CCriticalLock lock(m_Lock);
    return IsValid() && frequency >= 0 && m_Buffer->SetFrequency(static_cast<uint32_t>(frequency));
}

int CWaveSoundDSStream::GetFrequency() {
    CCriticalLock lock(m_Lock);
    uint32_t frequency = 0;
    return IsValid() && m_Buffer->GetFrequency(&frequency) ? static_cast<int>(frequency) : 0;
}

bool CWaveSoundDSStream::IsPause() {
    CCriticalLock lock(m_Lock);
    return m_Paused;
}

bool CWaveSoundDSStream::IsLoop() {
    CCriticalLock lock(m_Lock);
    return m_Loop;
}

double CWaveSoundDSStream::GetLength() {
    CCriticalLock lock(m_Lock);
    return IsValid() ? m_Decoder.GetLength() : 0.0;
}

std::string CWaveSoundDSStream::GetFileName() {
    CCriticalLock lock(m_Lock);
    return m_Name;
}

// Gives 1 for playing, 0 for not and -1 for a lost buffer, without restoring. A start still
// pending counts as playing, so a sound is not taken for stopped before the feeder sets the ring
// going. The caller holds the lock.
int CWaveSoundDSStream::_PlayState() {
    if (!IsValid()) return 0;
    uint32_t status = 0;
    const int got = m_Buffer->GetStatus(&status);
    if (got != 1) return got;
    return (status & kPlayingBits) != 0 || m_StartPending ? 1 : 0;
}

bool CWaveSoundDSStream::IsPlay() {
    {
        CCriticalLock lock(m_Lock);
        const int state = _PlayState();
        if (state != -1) return state == 1;
    }
    // Restored with the lock released: the restore joins the feeder, which
    // may be waiting for the lock.
    if (!Restore()) return false;
    CCriticalLock lock(m_Lock);
    return _PlayState() == 1;
}

bool CWaveSoundDSStream::_Start(double position, const char* failureLog) {
    // A feeder that ended on its own is joined before the lock is taken.
    m_Feeder.Stop();
    {
        CCriticalLock lock(m_Lock);
        m_Paused = false;
        m_StartPending = true;
        m_DataEnd = 0;
        m_Decoder.Seek(position);
        m_Buffer->SetCurrentPosition(0);
        // Reset before the feeder starts: a signal left from an earlier run would end the wait at
        // once, and a later reset could wipe out the new one.
        m_StartEvent.Reset();
        if (!m_Feeder.Start(Thread::THREAD_PRIORITY_TIME_CRITICAL)) {
            m_StartPending = false;
            DebugLog("%s", failureLog);
            return false;
        }
    }
    // Waits with the lock released, since the feeder needs it to fill the ring. Running into the
    // time limit is not treated as a failure.
    m_StartEvent.Wait(kStartWaitMs);
    return true;
}

bool CWaveSoundDSStream::Play(bool loop, double start) {
    if (!IsValid()) return false;
    if (IsPlay()) Stop();
    {
        CCriticalLock lock(m_Lock);
        // Checked again because another thread may have closed the sound while the lock was free.
        if (!IsValid()) return false;
        m_PausedPos = 0.0;
        // Set after the Stop above, which clears m_Loop.
        m_Loop = loop;
    }
    return _Start(start, SJIS("CWaveSoundDSStream::Play() サウンド再生スレッド作成失敗"));
}

bool CWaveSoundDSStream::Replay() {
    double position = 0.0;
    if (!IsValid()) return false;
    if (IsPlay()) Stop();
    {
        CCriticalLock lock(m_Lock);
        if (!IsValid()) return false;
        // A Stop just above has set this to 0, so replaying a sound that still plays begins at the
        // start; after a pause m_Loop is still as Play set it.
        position = m_PausedPos;
        m_PausedPos = 0.0;
    }
    return _Start(position, SJIS("CWaveSoundDSStream::Replay() サウンド再生スレッド作成失敗"));
}

bool CWaveSoundDSStream::_Halt(bool paused) {
    bool result = false;
    {
        CCriticalLock lock(m_Lock);
        result = IsValid();
        // A lost buffer is silent already: nothing to ramp down, and no
        // restore here, which would join the feeder under the lock.  It is
        // stopped all the same, so that its restore does not play it again.
        const int state = result ? _PlayState() : 0;
        if (state == 1) result = StopWithRamp(*m_Buffer);
        if (state == -1) m_Buffer->Stop();
        // Asked for under the lock, so the feeder finds the request as soon as it gets in; joined
        // only after the lock is released.
        m_Feeder.RequestStop();
    }
    m_Feeder.Stop();
    CCriticalLock lock(m_Lock);
    if (paused && IsValid()) {
        // Taken before the data end, the decoder and the cursor are reset below, as it is worked
        // out from all three.
        m_PausedPos = GetCurrentPos();
        m_Paused = true;
        m_StartPending = false;
        m_DataEnd = 0;
        m_Decoder.Seek(0.0);
        m_Buffer->SetCurrentPosition(0);
    } else {
        _ResetToStart();
    }
    return result;
}

bool CWaveSoundDSStream::Stop() { return _Halt(false); }

bool CWaveSoundDSStream::Pause() { return _Halt(true); }

void CWaveSoundDSStream::_ResetToStart() {
    m_PausedPos = 0.0;
    m_Loop = m_Paused = m_StartPending = false;
    m_DataEnd = 0;
    m_Decoder.Seek(0.0);
    if (m_Buffer != nullptr) m_Buffer->SetCurrentPosition(0);
}

// The feeder's own way to end the sound, under the lock: Stop would have it join itself. No ramp
// is needed, as only silence follows the data.
void CWaveSoundDSStream::_StopInnerThread() {
    m_Buffer->Stop();
    _ResetToStart();
}

// Fills a stretch of the ring from the decoder: 0 when done, 1 when the data ended, -1 when there
// is no buffer or the lock failed. `written` counts decoded bytes only, not the silence after
// them, so callers can place m_DataEnd exactly.
int CWaveSoundDSStream::_WriteBuffer(uint32_t offset, uint32_t bytes, uint32_t* written) {
    *written = 0;
    if (!IsValid()) return -1;
    void* part[2] = {};
    uint32_t size[2] = {};
    // A stretch over the ring's end comes in two parts: 352800 bytes from 400000 in a ring of
    // 529200 give 129200 there and 223600 at the front.
    if (m_Buffer->Lock(offset, bytes, &part[0], &size[0], &part[1], &size[1]) != 1) return -1;
    bool end = false;
    for (int i = 0; i < 2; ++i) {
        if (part[i] == nullptr || size[i] == 0) continue;
        uint32_t got = 0;
        if (!end) {
            int reachedEnd = 0;
            // A looping read reaches an end only when the sound cannot go on.
            got = m_Decoder.Read(part[i], size[i], m_Loop, &reachedEnd);
            *written += got;
            end = reachedEnd != 0;
        }
        // Silences what the decoder did not fill; once the end came in the first part, the second
        // is silenced whole.
        std::memset(static_cast<uint8_t*>(part[i]) + got, 0, size[i] - got);
    }
    m_Buffer->Unlock(part[0], size[0], part[1], size[1]);
    return end ? 1 : 0;
}

int CWaveSoundDSStream::_WriteBufferZero(uint32_t offset, uint32_t bytes) {
    if (!IsValid()) return -1;
    void* part[2] = {};
    uint32_t size[2] = {};
    if (m_Buffer->Lock(offset, bytes, &part[0], &size[0], &part[1], &size[1]) != 1) {
        DebugLog("%s", SJIS("CWaveSoundDSStream::_WriteBufferZero() Lock()に失敗しました"));
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (part[i] != nullptr) std::memset(part[i], 0, size[i]);
    }
    m_Buffer->Unlock(part[0], size[0], part[1], size[1]);
    return 0;
}

// Replaces the buffer and carries its settings over; the caller holds the lock. All values are
// read before _CreateBuffer deletes the old buffer. The decoder goes back to the position last
// heard, because the data buffered ahead is gone with the old ring.
bool CWaveSoundDSStream::_Rebuild() {
    const WAVEFORMATEX* format = m_Decoder.GetFormat();
    CDirectSoundConfig config;
    m_Buffer->Stop();
    const int volume = GetVolume();
    const int pan = config.IsEnablePan() ? GetPan() : 0;
    const int frequency = config.IsEnableFrequency() ? GetFrequency() : 0;
    const double position = GetCurrentPos();
    const double pausedPos = m_PausedPos;
    const bool paused = m_Paused;
    const bool loop = m_Loop;
    _CreateBuffer(format);
    if (!IsValid()) return false;
    m_Decoder.Seek(position);
    m_Buffer->SetCurrentPosition(0);
    SetVolume(volume);
    if (config.IsEnablePan()) SetPan(pan);
    if (config.IsEnableFrequency()) SetFrequency(frequency);
    m_DataEnd = 0;
    m_PausedPos = pausedPos;
    m_Paused = paused;
    m_Loop = loop;
    m_StartPending = true;
    return true;
}

// The feeder's counterpart to Restore: it neither joins nor starts a thread, as ThreadProc simply
// goes on with the next pass.
bool CWaveSoundDSStream::_RestoreInnerThread() {
    DebugLog("%s", "CWaveSoundDSStream::_RestoreInnerThread()");
    if (!IsValid() || m_Decoder.GetFormat() == nullptr) return false;
    uint32_t status = 0;
    if (m_Buffer->GetStatus(&status) == 1) return true;
    return _Rebuild();
}

// Must be called without the lock, since it joins the feeder. It rebuilds the buffer with the
// feeder gone and starts a new one if the sound was playing.
bool CWaveSoundDSStream::Restore() {
    DebugLog("%s", "CWaveSoundDSStream::Restore()");
    bool wasPlaying = false;
    {
        CCriticalLock lock(m_Lock);
        if (!IsValid() || m_Decoder.GetFormat() == nullptr) return false;
        uint32_t status = 0;
        if (m_Buffer->GetStatus(&status) == 1) return true;
        // The playing state from what is at hand: asking IsPlay would come
        // back here while the buffer stays lost.
        wasPlaying = (status & kPlayingBits) != 0 || m_StartPending || m_Feeder.IsRunning();
        if (wasPlaying) m_Buffer->Stop();
        m_Feeder.RequestStop();
    }
    m_Feeder.Stop();
    CCriticalLock lock(m_Lock);
    // Checked again, as the sound may have been closed while the lock was free for the join.
    if (!IsValid() || !_Rebuild()) return false;
    // _Rebuild leaves a start pending, which would make a stopped or paused sound count as
    // playing.
    m_StartPending = false;
    if (!wasPlaying) return true;
    m_StartPending = true;
    if (m_Feeder.Start(Thread::THREAD_PRIORITY_TIME_CRITICAL)) return true;
    m_StartPending = false;
    DebugLog("%s", SJIS("CWaveSoundDSStream::Restore() サウンド再生スレッド作成失敗"));
    return false;
}

CWaveSoundDSStream::Next CWaveSoundDSStream::_FailPass() {
    if (_Quit()) return Next::Quit;
    // Also true when the buffer turns out not to be lost; the next pass then clears and fills it
    // anew. Called with the lock held.
    if (_RestoreInnerThread()) return Next::NextPass;
    m_StartPending = false;
    return Next::Quit;
}

CWaveSoundDSStream::Next CWaveSoundDSStream::_Pass(uint32_t& writeAt) {
    bool endPending = false;
    {
        CCriticalLock lock(m_Lock);
        if (_Quit()) return Next::Quit;
        if (!IsValid() || m_Decoder.GetFormat() == nullptr) {
            m_StartPending = false;
            return Next::Quit;
        }
        const Ring ring = _Ring();
        // A pass after a failed one finds the ring still playing: the mixer
        // must not read it while it is cleared and written anew, and the
        // stream counts as playing until the pass starts the ring again.
        m_Buffer->Stop();
        m_StartPending = true;
        _WriteBufferZero(0, ring.size);
        uint32_t play = 0, write = 0, written = 0;
        m_Buffer->GetCurrentPosition(&play, &write);
        // Filling begins at the write cursor, since DirectSound may already be playing what lies
        // before it. From 3528 the next write is due at 356328; m_DataEnd falls short of that when
        // the file ends first.
        writeAt = (write + ring.twoSeconds) % ring.size;
        const int r = _WriteBuffer(write, ring.twoSeconds, &written);
        m_DataEnd = (write + written) % ring.size;
        if (r == -1) {
            DebugLog("%s", SJIS("CWaveSoundDSStream::ThreadProc() バッファ初期化中にロスト"));
            return _FailPass();
        }
        endPending = r == 1;
    }
    if (_Quit()) return Next::Quit;
    {
        CCriticalLock lock(m_Lock);
        if (_Quit()) return Next::Quit;
        // The ring always loops.
        if (m_Buffer->Play(true) != 1) return _FailPass();
        m_StartPending = false;
    }
    if (_Quit()) return Next::Quit;
    // Wakes _Start only once the ring is running.
    m_StartEvent.Set();
    m_Feeder.Sleep(kRefillMs);
    if (_Quit()) return Next::Quit;
    return endPending ? Next::Drain : _Refill(writeAt);
}

CWaveSoundDSStream::Next CWaveSoundDSStream::_Refill(uint32_t& writeAt) {
    for (;;) {
        {
            CCriticalLock lock(m_Lock);
            if (_Quit()) return Next::Quit;
            const Ring ring = _Ring();
            uint32_t play = 0, write = 0, written = 0;
            m_Buffer->GetCurrentPosition(&play, &write);
            // Data still ahead of the write cursor, across the ring's end if need be: with a ring
            // of 529200, writeAt 3600 and the cursor at 356400, it is 176400. The top-up to two
            // seconds is then 176400 more, and the third second stays unwritten, which keeps the
            // fill off the part being played.
            const int64_t ahead = int64_t{writeAt} + (writeAt < write ? ring.size : 0) - write;
            // A stall that ran past all written data makes this negative; its
            // lock fails and the buffer is rebuilt.
            const int64_t bytes = int64_t{ring.twoSeconds} - ahead;
            int r = 0;
            if (bytes != 0) {
                const uint32_t m = static_cast<uint32_t>(bytes);
                r = _WriteBuffer(writeAt, m, &written);
                m_DataEnd = (writeAt + written) % ring.size;
                writeAt = static_cast<uint32_t>((uint64_t{writeAt} + m) % ring.size);
            }
            if (r == 1) return Next::Drain;
            if (r == -1) return _FailPass();
        }
        m_Feeder.Sleep(kRefillMs);
        if (_Quit()) return Next::Quit;
    }
}

void CWaveSoundDSStream::_Drain(uint32_t writeAt) {
    CCriticalLock lock(m_Lock);
    if (_Quit()) return;
    uint32_t play = 0, write = 0;
    m_Buffer->GetCurrentPosition(&play, &write);
    // True when the data ends at or behind the play cursor, so the cursor must first go round the
    // ring. With the end at 100000 and the cursor at 400000, testing for "past the end" now would
    // cut off the last 1.3 s.
    bool wrapped = m_DataEnd <= play;
    lock.Leave();
    if (_Quit()) return;
    CCriticalLock again(m_Lock);
    if (_Quit()) return;
    for (;;) {
        const Ring ring = _Ring();
        const uint32_t previous = play;
        m_Buffer->GetCurrentPosition(&play, &write);
        const uint32_t ahead = writeAt + (writeAt < write ? ring.size : 0) - write;
        // The ring loops, so old sound would come round again; once a second or less lies ahead,
        // silence is added up to two seconds.
        if (ahead <= ring.oneSecond) {
            const uint32_t m = ring.twoSeconds - ahead;
            _WriteBufferZero(writeAt, m);
            writeAt = (writeAt + m) % ring.size;
        }
        bool sleep = true;
        if (!wrapped) {
            // The second test catches a cursor that jumped over an end close to the ring's end:
            // with the end at 529000, it may go from 528000 straight to 300.
            if (m_DataEnd < play || play < previous) {
                _StopInnerThread();
                return;
            }
        } else if (play < previous) {
            // The cursor has come round, so from here passing m_DataEnd ends the sound; it is
            // tested again at once, without a sleep.
            wrapped = false;
            sleep = false;
        }
        // Released between checks so that Stop, Pause and the getters can get in; hence the _Quit
        // test after each re-entry, before the buffer is touched.
        again.Leave();
        if (sleep) {
            m_Feeder.Sleep(kDrainMs);
            if (_Quit()) return;
        }
        again.Enter();
        if (_Quit()) return;
    }
}

void CWaveSoundDSStream::ThreadProc() {
    uint32_t writeAt = 0;
    for (int pass = 1; pass <= kPasses; ++pass) {
        const Next next = _Pass(writeAt);
        if (next == Next::Quit) return;
        if (next == Next::Drain) {
            _Drain(writeAt);
            return;
        }
    }
    CCriticalLock lock(m_Lock);
    // All passes are spent; a start left pending would make IsPlay report a silent sound as
    // playing.
    m_StartPending = false;
}

}  // namespace TovoGameSDK4th::Base::Sound
