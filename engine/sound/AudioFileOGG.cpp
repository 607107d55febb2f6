#include "engine/sound/AudioFileOGG.h"

#include <algorithm>
#include <limits>

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Sound {

namespace {
// Damaged stretches in a row after which a read gives up.
constexpr int kMaxHoles = 64;

// A seek to a position outside the stream is refused (OV_EINVAL), and one
// that finds no page there (OV_FALSE) leaves the decoder cleared for the
// next read; any other failure is damage vorbisfile cannot get past.
bool IsHardSeekError(int result) { return result < 0 && result != OV_EINVAL && result != OV_FALSE; }

}  // namespace

size_t CAudioFileOGG::ReadCallback(void* pointer, size_t size, size_t count, void* source) {
    File::CFile* file = static_cast<CAudioFileOGG*>(source)->m_File;
    if (file == nullptr || size == 0) return 0;
    const size_t limit = std::numeric_limits<uint32_t>::max() / size;
    return file->Read(pointer, static_cast<uint32_t>(size), static_cast<uint32_t>(std::min(count, limit)));
}

int CAudioFileOGG::SeekCallback(void* source, ogg_int64_t offset, int origin) {
    File::CFile* file = static_cast<CAudioFileOGG*>(source)->m_File;
    if (file == nullptr) return -1;
    return file->Seek(static_cast<int32_t>(offset), origin) ? 0 : -1;
}

int CAudioFileOGG::CloseCallback(void* source) {
    File::CFile* file = static_cast<CAudioFileOGG*>(source)->m_File;
    if (file != nullptr) file->Close();
    return 0;
}

long CAudioFileOGG::TellCallback(void* source) {
    File::CFile* file = static_cast<CAudioFileOGG*>(source)->m_File;
    return file != nullptr ? static_cast<long>(file->Tell()) : -1;
}

bool CAudioFileOGG::_OpenFile(const std::string& name) {
    _ReleaseFile();
    m_File = new File::CFile;
    return m_File->Open(name) == 1;
}

void CAudioFileOGG::_ReleaseFile() {
    delete m_File;
    m_File = nullptr;
}

bool CAudioFileOGG::Open(const std::string& name) {
    Close();
    if (!_OpenFile(name)) {
        DebugLog("%s%s]", SJIS("CAudioFileOGG::Open() ファイルを開けません["), name.c_str());
        _ReleaseFile();
        return false;
    }
    const ov_callbacks callbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (const int error = ov_open_callbacks(this, &m_Vorbis, nullptr, 0, callbacks); error != 0) {
        DebugLog("%s%s] (%d)", SJIS("CAudioFileOGG::Open() Ogg Vorbisではありません["), name.c_str(), error);
        _ReleaseFile();
        return false;
    }
    if (ov_seekable(&m_Vorbis) == 0) {
        Close();
        return false;
    }
    const vorbis_info* info = ov_info(&m_Vorbis, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        Close();
        return false;
    }
    const WORD align = static_cast<WORD>(info->channels * 2);
    const DWORD rate = static_cast<DWORD>(info->rate);
    m_Format = WAVEFORMATEX{WAVE_FORMAT_PCM, static_cast<WORD>(info->channels), rate, rate * align, align, 16, 0};
    // The first seek decodes the first packets: a file that fails there
    // hard is not played at all.
    const int first = ov_time_seek(&m_Vorbis, 0.0);
    if (IsHardSeekError(first)) {
        DebugLog("%s%s] (%d)", SJIS("CAudioFileOGG::Open() デコードできないファイルです["), name.c_str(), first);
        Close();
        return false;
    }
    m_Name = name;
    return true;
}

void CAudioFileOGG::Close() {
    if (m_File != nullptr) {
        ov_clear(&m_Vorbis);
        _ReleaseFile();
    }
    m_Format = WAVEFORMATEX{};
    m_Name.clear();
    m_Error = 0;
}

void CAudioFileOGG::_Fail(const char* where, long error) {
    m_Error = error;
    DebugLog("%s%s] (%ld)", where, m_Name.c_str(), error);
}

double CAudioFileOGG::GetLength() { return m_File != nullptr ? ov_time_total(&m_Vorbis, -1) : 0.0; }

double CAudioFileOGG::Tell() {
    if (m_File == nullptr) return 0.0;
    // A failed seek leaves vorbisfile without a position (PCM offset -1),
    // and its time query then reads the link before the first: the
    // position is the start until a read finds the stream again.
    if (ov_pcm_tell(&m_Vorbis) < 0) return 0.0;
    return ov_time_tell(&m_Vorbis);
}

bool CAudioFileOGG::Seek(double seconds) {
    if (m_File == nullptr || m_Error != 0) return false;
    const int result = ov_time_seek(&m_Vorbis, seconds);
    if (IsHardSeekError(result)) _Fail(SJIS("CAudioFileOGG::Seek() デコードできないため再生を終えます["), result);
    return result == 0;
}

uint32_t CAudioFileOGG::Read(void* buffer, uint32_t bytes, bool loop, int* end) {
    if (end != nullptr) *end = 0;
    if (m_File == nullptr || buffer == nullptr || bytes == 0) return 0;
    char* out = static_cast<char*>(buffer);
    uint32_t delivered = 0;
    bool rewound = false;
    int holes = 0;
    // Leaves the loop early only at the end of the stream.
    while (delivered < bytes && m_Error == 0) {
        const int want = static_cast<int>(std::min<uint32_t>(bytes - delivered, 1u << 30));
        const long n = ov_read(&m_Vorbis, out + delivered, want, 0, 2, 1, nullptr);
        if (n > 0) {
            delivered += static_cast<uint32_t>(n);
            rewound = false;
            holes = 0;
            continue;
        }
        // A hole (pages lost or damaged) is read past, but not for ever;
        // any other error ends the stream.
        if (n == OV_HOLE && ++holes < kMaxHoles) continue;
        if (n < 0 && n != OV_HOLE) {
            _Fail(SJIS("CAudioFileOGG::Read() デコードできないため再生を終えます["), n);
            break;
        }
        // The end.  A loop starts again unless the rewind fails or brings
        // nothing.
        if (!loop || rewound || !Seek(0.0)) break;
        rewound = true;
    }
    if (delivered < bytes && end != nullptr) *end = 1;
    return delivered;
}

}  // namespace TovoGameSDK4th::Base::Sound
