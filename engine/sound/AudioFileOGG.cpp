#include "engine/sound/AudioFileOGG.h"

#include <algorithm>
#include <limits>

namespace TovoGameSDK4th::Base::Sound {

namespace {
// Damaged stretches in a row after which a read gives up.
constexpr int kMaxHoles = 64;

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
        _ReleaseFile();
        return false;
    }
    const ov_callbacks callbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (ov_open_callbacks(this, &m_Vorbis, nullptr, 0, callbacks) != 0) {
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
    Seek(0.0);
    return true;
}

void CAudioFileOGG::Close() {
    if (m_File != nullptr) {
        ov_clear(&m_Vorbis);
        _ReleaseFile();
    }
    m_Format = WAVEFORMATEX{};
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

bool CAudioFileOGG::Seek(double seconds) { return m_File != nullptr && ov_time_seek(&m_Vorbis, seconds) == 0; }

uint32_t CAudioFileOGG::Read(void* buffer, uint32_t bytes, bool loop, int* end) {
    if (end != nullptr) *end = 0;
    if (m_File == nullptr || buffer == nullptr || bytes == 0) return 0;
    char* out = static_cast<char*>(buffer);
    uint32_t delivered = 0;
    bool rewound = false;
    int holes = 0;
    while (delivered < bytes) {
        const int want = static_cast<int>(std::min<uint32_t>(bytes - delivered, 1u << 30));
        const long n = ov_read(&m_Vorbis, out + delivered, want, 0, 2, 1, nullptr);
        if (n > 0) {
            delivered += static_cast<uint32_t>(n);
            rewound = false;
            holes = 0;
            continue;
        }
        // A hole or damage: read on, but not for ever.
        if (n < 0 && ++holes < kMaxHoles) continue;
        // The end.  A loop starts again unless the rewind fails or brings
        // nothing.
        if (!loop || rewound || !Seek(0.0)) {
            if (end != nullptr) *end = 1;
            return delivered;
        }
        rewound = true;
    }
    return delivered;
}

}  // namespace TovoGameSDK4th::Base::Sound
