// A Windows bitmap ("pic.bmp") with its optional alpha plane ("pic.alp"),
// read through the file layer and loaded into memory surfaces of several
// formats.  The input is the bitmap, then the separator line and the plane
// when there is one.
#include <string>

#include "engine/graphics/DIB.h"
#include "engine/graphics/ImageFile.h"
#include "engine/pixel/Pixel.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;
namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;

// Surfaces of 4, 3, 2 and 1 bytes a pixel.
constexpr int kFormats[] = {PixelFormat::A8R8G8B8, PixelFormat::R8G8B8, PixelFormat::R5G6B5, PixelFormat::R3G3B2};

// Touches every byte a reader says the picture holds.
uint32_t Touch(const uint8_t* bits, size_t bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; bits && i < bytes; ++i) sum += bits[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = gloam::fuzz::SplitParts(data, size, 2);
    gloam::fuzz::WriteFile("pic.bmp", parts[0]);
    if (parts[1].empty()) {
        gloam::fuzz::RemoveFile("pic.alp");
    } else {
        gloam::fuzz::WriteFile("pic.alp", parts[1]);
    }
    CImageFile image;
    if (!image.Open("pic.bmp")) return 0;
    const SIZE picture = image.GetSize();
    Touch(image.GetBits(), static_cast<size_t>(image.GetPitch()) * static_cast<size_t>(picture.cy));
    Touch(image.GetAlphaBits(), static_cast<size_t>(image.GetAlphaPitch()) * static_cast<size_t>(picture.cy));
    for (const int format : kFormats) {
        CDIB surface;
        if (!surface.Load("pic.bmp", format == PixelFormat::R5G6B5, format, false)) continue;
        const SIZE loaded = surface.GetSize();
        Touch(surface.GetBits(), static_cast<size_t>(surface.GetPitch()) * static_cast<size_t>(loaded.cy));
        Touch(surface.GetAlphaBits(), static_cast<size_t>(surface.GetAlphaPitch()) * static_cast<size_t>(loaded.cy));
    }
    return 0;
}
