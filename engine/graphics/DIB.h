// A surface in a plain memory block: rows top row first, each padded to a
// multiple of 4 bytes, with an optional separate 8-bit alpha plane.
#pragma once

#include <string>

#include "engine/graphics/SurfaceImage.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class CDIB : public ISurfaceImage {
public:
    CDIB() = default;
    ~CDIB() override;

    void Release() override;
    bool IsCreated() override { return m_Bits != nullptr; }
    bool IsColorKey() override { return m_ColorKeyFlag; }
    bool HasAlpha() override { return m_AlphaBits != nullptr; }
    SIZE GetSize() override { return SIZE{m_Width, m_Height}; }
    int GetFormat() override { return m_Format; }
    HBITMAP GetBitmap() override { return nullptr; }
    int GetSurfaceType() override { return SurfaceDIB; }
    HDC GetDC() override { return nullptr; }
    void ReleaseDC() override {}
    bool Lock() override { return true; }
    void Unlock() override {}
    uint8_t* GetBits() override { return m_Bits; }
    uint8_t* GetAlphaBits() override { return m_AlphaBits; }
    int GetPitch() override { return m_Pitch; }
    int GetAlphaPitch() override { return m_AlphaPitch; }
    bool Restore() override;

    // New pixels and plane start cleared. False for a size out of range, a
    // format without a pixel size (an unresolved 103 included) or no memory.
    bool Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) override;
    bool Load(const std::string& fileName, bool colorKey, int format, bool gdiAccess) override;

    // The bottom-up rows of an image into top-down surface rows (colour only).
    static bool _ConvertImage(uint8_t* dstBits, const uint8_t* srcBits, int dstFormat, int srcFormat, int dstPitch,
                              int srcPitch, int width, int height);

    // Bytes a pixel of a format; 0 for 103 and codes without a size.
    static int BytesPerPixel(int format);
    static constexpr int kMaxSide = 16384;

protected:
    // Stores the description after the pixels exist and makes the plane.
    bool _Finish(int width, int height, bool withAlpha, bool colorKey, int format, int pitch);
    // Resolves 103 and checks the size; the pitch, or 0 when refused.
    int _Prepare(int width, int height, int* format);
    void _ClearFields();
    // Copies the image's plane into a new plane of this surface.
    bool _CopyAlpha(class IImageFile& image);

    uint8_t* m_Bits = nullptr;
    uint8_t* m_AlphaBits = nullptr;
    int m_Width = 0, m_Height = 0;
    int m_Format = 0;
    bool m_DesktopFormat = false;
    int m_Pitch = 0;
    int m_AlphaPitch = 0;
    bool m_ColorKeyFlag = false;
    bool m_AlphaFlag = false;
    std::string m_FileName;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
