// Picture files: the reader interface, the facade that picks the reader from
// the file name's extension, and the Windows bitmap reader with its optional
// ".alp" alpha plane. Rows are kept as the bitmap stores them (bottom row
// first); the plane is top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/WinGdi.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class IImageFile {
public:
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // The first stored row (the bottom row of the picture); null when closed.
    virtual uint8_t* GetBits() = 0;
    // The alpha plane, top row first; null without one.
    virtual uint8_t* GetAlphaBits() = 0;
    // 24 or 32 once open.
    virtual int GetBitCount() = 0;
    virtual SIZE GetSize() = 0;
    virtual int GetPitch() = 0;
    // The width with a plane, else 0.
    virtual int GetAlphaPitch() = 0;
    // Draws into the bitmap of a device context; ySrc counts from the top of
    // the picture; width and height 0 draw the whole picture.
    virtual bool Draw(HDC dc, int xDest, int yDest, int xSrc, int ySrc, int width, int height) = 0;
    virtual bool IsOpen() = 0;
    virtual std::string GetFileName() = 0;
    virtual ~IImageFile() = default;
};

// The bitmap reader. The file is untrusted: a header that does not fit the
// file, an unsupported depth or compression, or sizes out of range make Open
// refuse it with one log line.
class CImageFileBMP : public IImageFile {
public:
    CImageFileBMP() = default;
    ~CImageFileBMP() override;
    CImageFileBMP(const CImageFileBMP&) = delete;
    CImageFileBMP& operator=(const CImageFileBMP&) = delete;

    bool Open(const std::string& path) override;
    void Close() override;
    uint8_t* GetBits() override { return m_Bits; }
    uint8_t* GetAlphaBits() override { return m_AlphaBits; }
    int GetBitCount() override { return m_Info.biBitCount; }
    SIZE GetSize() override { return SIZE{m_Info.biWidth, m_Info.biHeight}; }
    int GetPitch() override { return CalcPitch(m_Info.biBitCount, m_Info.biWidth); }
    int GetAlphaPitch() override { return m_AlphaBits ? CalcAlphaPitch(m_Info.biWidth) : 0; }
    bool Draw(HDC dc, int xDest, int yDest, int xSrc, int ySrc, int width, int height) override;
    bool IsOpen() override { return m_Bits != nullptr; }
    std::string GetFileName() override { return m_FileName; }

    // Bytes of a stored row: 8, 24 or 32 bits, rounded up to 4; 0 otherwise.
    virtual int CalcPitch(int bitCount, int width);
    virtual int CalcAlphaPitch(int width) { return width; }

    // The largest width or height accepted.
    static constexpr int kMaxSide = 16384;

private:
    struct FileHeader {
        uint16_t type = 0;
        uint32_t size = 0;
        uint16_t reserved1 = 0, reserved2 = 0;
        uint32_t offBits = 0;
    };
    bool _Read(const std::string& path);
    bool _ReadPixels(class BmpReader& reader);
    void _ReadAlpha(const std::string& path);

    FileHeader m_File{};
    BITMAPINFOHEADER m_Info{};
    uint8_t* m_Bits = nullptr;
    uint8_t* m_AlphaBits = nullptr;
    std::string m_FileName;
};

// The facade callers create: chooses the reader by extension (".bmp" in any
// case) and forwards to it.
class CImageFile : public IImageFile {
public:
    CImageFile() = default;
    ~CImageFile() override { Close(); }
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    bool Open(const std::string& path) override;
    void Close() override { m_Reader.reset(); }
    uint8_t* GetBits() override { return m_Reader ? m_Reader->GetBits() : nullptr; }
    uint8_t* GetAlphaBits() override { return m_Reader ? m_Reader->GetAlphaBits() : nullptr; }
    int GetBitCount() override { return m_Reader ? m_Reader->GetBitCount() : 0; }
    SIZE GetSize() override { return m_Reader ? m_Reader->GetSize() : SIZE{0, 0}; }
    int GetPitch() override { return m_Reader ? m_Reader->GetPitch() : 0; }
    int GetAlphaPitch() override { return m_Reader ? m_Reader->GetAlphaPitch() : 0; }
    bool Draw(HDC dc, int xDest, int yDest, int xSrc, int ySrc, int width, int height) override {
        return m_Reader && m_Reader->Draw(dc, xDest, yDest, xSrc, ySrc, width, height);
    }
    bool IsOpen() override { return m_Reader && m_Reader->IsOpen(); }
    std::string GetFileName() override { return m_Reader ? m_Reader->GetFileName() : std::string(); }

private:
    std::unique_ptr<IImageFile> m_Reader;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
