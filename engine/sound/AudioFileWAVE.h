// RIFF WAVE reader: the format fields at offset 20, the sample data found by
// a word-by-word search for "data" from offset 36.
#pragma once

#include "engine/base/File.h"
#include "engine/sound/AudioFile.h"

namespace TovoGameSDK4th::Base::Sound {

class CAudioFileWAVE : public IAudioFile {
public:
    CAudioFileWAVE() = default;
    ~CAudioFileWAVE() override { Close(); }

    bool Open(const std::string& name) override;
    void Close() override;
    double GetLength() override;
    const WAVEFORMATEX* GetFormat() override;
    double Tell() override;
    bool Seek(double seconds) override;
    uint32_t Read(void* buffer, uint32_t bytes, bool loop, int* end) override;
    uint32_t GetFileSize() override { return m_File.GetSize(); }
    bool IsOpen() override { return m_File.IsOpen(); }
    int GetType() override { return 1; }

private:
    // Finds the data and goes to its start; false (and closed) when none.
    // Only the open searches: every later rewind goes back to the start it
    // found, without reading the header again.
    bool _SeekData();
    bool _Rewind();
    uint64_t _BytesToMs(uint64_t bytes) const;
    uint64_t _MsToBytes(uint64_t ms) const;

    File::CFile m_File;
    WAVEFORMATEX m_Format{};
    uint32_t m_DataSize = 0;
    uint32_t m_DataStart = 0;
};

}  // namespace TovoGameSDK4th::Base::Sound
