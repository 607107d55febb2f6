// Ogg Vorbis decoder over vorbisfile, fed from the engine's file layer.
// Delivers 16-bit little-endian PCM; only seekable streams are accepted.
// The first hard error of a read or a seek ends the stream: vorbisfile is
// not called again until the next Open (called again after some errors, the
// system library divides by zero).
#pragma once

#include <vorbis/vorbisfile.h>

#include "engine/base/File.h"
#include "engine/sound/AudioFile.h"

namespace TovoGameSDK4th::Base::Sound {

class CAudioFileOGG : public IAudioFile {
public:
    CAudioFileOGG() = default;
    ~CAudioFileOGG() override { Close(); }
    CAudioFileOGG(const CAudioFileOGG&) = delete;
    CAudioFileOGG& operator=(const CAudioFileOGG&) = delete;

    bool Open(const std::string& name) override;
    void Close() override;
    double GetLength() override;
    const WAVEFORMATEX* GetFormat() override { return m_File != nullptr ? &m_Format : nullptr; }
    double Tell() override;
    bool Seek(double seconds) override;
    uint32_t Read(void* buffer, uint32_t bytes, bool loop, int* end) override;
    uint32_t GetFileSize() override { return m_File != nullptr ? m_File->GetSize() : 0; }
    bool IsOpen() override { return m_File != nullptr; }
    int GetType() override { return 2; }

    static size_t ReadCallback(void* pointer, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, ogg_int64_t offset, int origin);
    static int CloseCallback(void* source);
    static long TellCallback(void* source);

private:
    bool _OpenFile(const std::string& name);
    void _ReleaseFile();
    // ov_time_seek's result; a hard error ends the stream.
    int _Seek(double seconds);
    // Ends the stream after vorbisfile's hard error `error` in `where`,
    // with one log line.
    void _Fail(const char* where, long error);

    File::CFile* m_File = nullptr;
    OggVorbis_File m_Vorbis{};
    WAVEFORMATEX m_Format{};
    std::string m_Name;
    // vorbisfile's first hard error; 0 while the stream is sound.
    long m_Error = 0;
};

}  // namespace TovoGameSDK4th::Base::Sound
