// Existence test for files and folders.
#pragma once

#include <string>

namespace TovoGameSDK4th::Base::File {

class CFindFile {
public:
    CFindFile() = default;
    virtual ~CFindFile() { Close(); }
    CFindFile(const CFindFile&) = delete;
    CFindFile& operator=(const CFindFile&) = delete;

    // True when a file or folder matches `path` ("*" and "?" allowed in the
    // last component).  The match is kept until the next Find or Close.
    bool Find(const std::string& path);
    void Close() { m_Found.clear(); }
    // Native path of what was found ("" when nothing).
    const std::string& GetFoundPath() const { return m_Found; }

private:
    std::string m_Found;
};

bool FileExists(const std::string& path);

}  // namespace TovoGameSDK4th::Base::File
