// Sound file decoders: PCM out of WAVE and Ogg Vorbis files, addressed in
// seconds, read through the engine's file layer (loose files or archives).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dsound/DSound.h"

namespace TovoGameSDK4th::Base::Sound {

class IAudioFile {
public:
    virtual bool Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual double GetLength() = 0;
    // The format of the PCM that Read delivers; null while closed.
    virtual const WAVEFORMATEX* GetFormat() = 0;
    virtual double Tell() = 0;
    virtual bool Seek(double seconds) = 0;
    // Looping reads go on from the start at the end.  *end (when given)
    // becomes 1 on a read that stops short: at the end when not looping,
    // or when the sound cannot go on (nothing to loop, or damaged data).
    virtual uint32_t Read(void* buffer, uint32_t bytes, bool loop, int* end) = 0;
    virtual uint32_t GetFileSize() = 0;
    virtual bool IsOpen() = 0;
    // 1 WAVE, 2 Ogg Vorbis.
    virtual int GetType() = 0;
    virtual ~IAudioFile() = default;
};

// Chooses the decoder by the name's extension: "ogg" in any letter case is
// Ogg Vorbis, anything else WAVE.
class CAudioFile : public IAudioFile {
public:
    CAudioFile() = default;
    ~CAudioFile() override { _ReleaseInner(); }
    CAudioFile(const CAudioFile&) = delete;
    CAudioFile& operator=(const CAudioFile&) = delete;

    bool Open(const std::string& name) override;
    void Close() override { _ReleaseInner(); }
    double GetLength() override { return m_Inner != nullptr ? m_Inner->GetLength() : 0.0; }
    const WAVEFORMATEX* GetFormat() override { return m_Inner != nullptr ? m_Inner->GetFormat() : nullptr; }
    double Tell() override { return m_Inner != nullptr ? m_Inner->Tell() : 0.0; }
    bool Seek(double seconds) override { return m_Inner != nullptr && m_Inner->Seek(seconds); }
    uint32_t Read(void* buffer, uint32_t bytes, bool loop, int* end) override;
    uint32_t GetFileSize() override { return m_Inner != nullptr ? m_Inner->GetFileSize() : 0; }
    bool IsOpen() override { return m_Inner != nullptr && m_Inner->IsOpen(); }
    int GetType() override { return m_Inner != nullptr ? m_Inner->GetType() : 0; }

private:
    void _CreateInner(const std::string& name);
    void _ReleaseInner();

    IAudioFile* m_Inner = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Sound
