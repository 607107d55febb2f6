/*
 * Passes each call on to a decoder picked by the file name's extension. The object owns that
 * decoder and holds one only after a successful Open; opening again closes and deletes the earlier
 * one first.
 */
#include "engine/sound/AudioFile.h"

#include "engine/base/Utility.h"
#include "engine/sound/AudioFileOGG.h"
#include "engine/sound/AudioFileWAVE.h"

namespace TovoGameSDK4th::Base::Sound {

bool CAudioFile::Open(const std::string& name) {
    _CreateInner(name);
    if (m_Inner->Open(name)) return true;
    // Without this, a failed open would leave a decoder behind, and the other methods would go on
    // asking it.
    _ReleaseInner();
    return false;
}

uint32_t CAudioFile::Read(void* buffer, uint32_t bytes, bool loop, int* end) {
    if (m_Inner != nullptr) return m_Inner->Read(buffer, bytes, loop, end);
    if (end != nullptr) *end = 0;
    return 0;
}

void CAudioFile::_CreateInner(const std::string& name) {
    _ReleaseInner();
    std::string stem, extension;
    Auxiliary::SplitFileName(name, &stem, &extension);
    if (Auxiliary::ToLowerString(extension) == "ogg") {
        m_Inner = new CAudioFileOGG;
    } else {
        m_Inner = new CAudioFileWAVE;
    }
}

void CAudioFile::_ReleaseInner() {
    if (m_Inner == nullptr) return;
    m_Inner->Close();
    delete m_Inner;
    m_Inner = nullptr;
}

}  // namespace TovoGameSDK4th::Base::Sound
