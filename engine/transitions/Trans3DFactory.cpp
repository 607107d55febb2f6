/*
 * Turns effect names into ids and ids into effect objects. A name goes through Trans3DIdFromName
 * to an id, and Create checks the id's range, swaps heavy effects for a plain fade on weak devices
 * and otherwise calls the maker stored for that id. Two tables have to agree: the names carry
 * their ids, while the makers are found by position alone. The caller owns what Create returns and
 * hands it back through Release.
 */
#include "engine/transitions/Trans3DFactory.h"

#include <new>

#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/transitions/Trans3DBitmapFade.h"
#include "engine/transitions/Trans3DBlind.h"
#include "engine/transitions/Trans3DBlur.h"
#include "engine/transitions/Trans3DDissolve.h"
#include "engine/transitions/Trans3DFade.h"
#include "engine/transitions/Trans3DMosaic.h"
#include "engine/transitions/Trans3DRotateZoom.h"
#include "engine/transitions/Trans3DTriangleBreak.h"
#include "engine/transitions/Trans3DWave.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceCaps;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;

// Each entry states its id, so order does not matter here and the flush with id -1 can stand last.
const Trans3DName Trans3DNameTable[kTrans3DNameCount] = {
    {0, "Trans_None"},
    {1, "Trans_Fade"},
    {2, "Trans_BitmapFade"},
    {3, "Trans_Bit1"},
    {4, "Trans_Bit2"},
    {5, "Trans_Bit3"},
    {6, "Trans_Mosaic1"},
    {7, "Trans_MosaicFade1"},
    {8, "Trans_Mosaic2"},
    {9, "Trans_MosaicFade2"},
    {10, "Trans_Mosaic3"},
    {11, "Trans_MosaicFade3"},
    {12, "Trans_Wave1"},
    {13, "Trans_Wave2"},
    {14, "Trans_Wave3"},
    {15, "Trans_Wave4"},
    {16, "Trans_Wave5"},
    {17, "Trans_Wave6"},
    {18, "Trans_Zoom1"},
    {19, "Trans_ZoomFade1"},
    {20, "Trans_Zoom2"},
    {21, "Trans_ZoomFade2"},
    {22, "Trans_RotateZoom1"},
    {23, "Trans_RotateZoomFade1"},
    {24, "Trans_RotateZoom2"},
    {25, "Trans_RotateZoomFade2"},
    {26, "Trans_RotateZoom3"},
    {27, "Trans_RotateZoomFade3"},
    {28, "Trans_RotateZoom4"},
    {29, "Trans_RotateZoomFade4"},
    {30, "Trans_TriangleBreak1"},
    {31, "Trans_TriangleBreakFade1"},
    {32, "Trans_TriangleBreak2"},
    {33, "Trans_TriangleBreakFade2"},
    {34, "Trans_TriangleBreak3"},
    {35, "Trans_TriangleBreakFade3"},
    {36, "Trans_TriangleBreak4"},
    {37, "Trans_TriangleBreakFade4"},
    {38, "Trans_Blur1"},
    {39, "Trans_Blur2"},
    {40, "Trans_Blur3"},
    {41, "Trans_Blind1"},
    {42, "Trans_BlindFade1"},
    {43, "Trans_Blind2"},
    {44, "Trans_BlindFade2"},
    {45, "Trans_Blind3"},
    {46, "Trans_BlindFade3"},
    {47, "Trans_Blind4"},
    {48, "Trans_BlindFade4"},
    {49, "Trans_Blind5"},
    {50, "Trans_BlindFade5"},
    {51, "Trans_Blind6"},
    {52, "Trans_BlindFade6"},
    {53, "Trans_Zoom3"},
    {54, "Trans_ZyamiZyami1"},
    {55, "Trans_ZyamiZyami2"},
    {-1, "Trans_Flush"},
};

// Searches from the top for an exact match, case included. An unknown name gives 0, the same
// answer as Trans_None, so callers cannot tell the two apart.
int Trans3DIdFromName(const std::string& name) {
    for (const Trans3DName& entry : Trans3DNameTable) {
        if (name == entry.name) return entry.id;
    }
    return 0;
}

namespace {

constexpr int kFirstId = -1;
// Both bounds set the length of kMakers. Raising this one without adding a maker leaves a null
// pointer at the table's end, which _CreateEffect would call.
constexpr int kLastId = 55;
// Texture memory at or below this counts as short.
constexpr uint32_t kSmallTextureMemory = 0x2800000;

// What a device short of texture memory gets instead of the effect.
enum class Fallback { None, Memory, MemoryWithoutTnL };

// Ids 2, 54 and 55 give way on short memory alone; the mosaics (6 to 11) and the blurs (38 to 40)
// only when the device also lacks hardware transform and lighting. The rest are made on any
// device.
Fallback FallbackOf(int id) {
    if (id == 2 || id == 54 || id == 55) return Fallback::Memory;
    if ((id >= 6 && id <= 11) || (id >= 38 && id <= 40)) return Fallback::MemoryWithoutTnL;
    return Fallback::None;
}

bool MustFade(int id) {
    const Fallback fallback = FallbackOf(id);
    // Leaves before the caps are read, so effects without a fallback can be made with no device at
    // all.
    if (fallback == Fallback::None) return false;
    const CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
    // Without a device nothing can be afforded.
    if (caps == nullptr) return true;
    // The limit is 40 MiB, and exactly 40 MiB still counts as short. With 32 MiB and hardware
    // transform and lighting, id 38 keeps its blur while id 54 becomes a fade.
    if (caps->GetTotalVideoMemory() > kSmallTextureMemory) return false;
    return fallback == Fallback::Memory || !caps->IsHardwareTnL();
}

// Gives every effect class a function of one signature, so that a single table can hold them all.
// Null comes back when memory runs out, and Create passes that on.
template <class T>
ITrans3DBase* Make() {
    return new (std::nothrow) T;
}

using Maker = ITrans3DBase* (*)();
// The effect of every id from -1 to 55.
constexpr Maker kMakers[kLastId - kFirstId + 1] = {
    Make<CTrans3DFlush>, Make<CTrans3DNone>, Make<CTrans3DFade>,                                        // -1
    Make<CTrans3DBitmapFade>, Make<CTrans3DBit1>, Make<CTrans3DBit2>,                                   // 2
    Make<CTrans3DBit3>, Make<CTrans3DMosaic1>, Make<CTrans3DMosaicFade1>,                               // 5
    Make<CTrans3DMosaic2>, Make<CTrans3DMosaicFade2>, Make<CTrans3DMosaic3>,                            // 8
    Make<CTrans3DMosaicFade3>, Make<CTrans3DWave1>, Make<CTrans3DWave2>,                                // 11
    Make<CTrans3DWave3>, Make<CTrans3DWave4>, Make<CTrans3DWave5>,                                      // 14
    Make<CTrans3DWave6>, Make<CTrans3DZoom1>, Make<CTrans3DZoomFade1>,                                  // 17
    Make<CTrans3DZoom2>, Make<CTrans3DZoomFade2>, Make<CTrans3DRotateZoom1>,                            // 20
    Make<CTrans3DRotateZoomFade1>, Make<CTrans3DRotateZoom2>, Make<CTrans3DRotateZoomFade2>,            // 23
    Make<CTrans3DRotateZoom3>, Make<CTrans3DRotateZoomFade3>, Make<CTrans3DRotateZoom4>,                // 26
    Make<CTrans3DRotateZoomFade4>, Make<CTrans3DTriangleBreak1>, Make<CTrans3DTriangleBreakFade1>,      // 29
    Make<CTrans3DTriangleBreak2>, Make<CTrans3DTriangleBreakFade2>, Make<CTrans3DTriangleBreak3>,       // 32
    Make<CTrans3DTriangleBreakFade3>, Make<CTrans3DTriangleBreak4>, Make<CTrans3DTriangleBreakFade4>,   // 35
    Make<CTrans3DBlur1>, Make<CTrans3DBlur2>, Make<CTrans3DBlur3>,                                      // 38
    Make<CTrans3DBlind1>, Make<CTrans3DBlindFade1>, Make<CTrans3DBlind2>,                               // 41
    Make<CTrans3DBlindFade2>, Make<CTrans3DBlind3>, Make<CTrans3DBlindFade3>,                           // 44
    Make<CTrans3DBlind4>, Make<CTrans3DBlindFade4>, Make<CTrans3DBlind5>,                               // 47
    Make<CTrans3DBlindFade5>, Make<CTrans3DBlind6>, Make<CTrans3DBlindFade6>,                           // 50
    Make<CTrans3DZoom3>, Make<CTrans3DZyamiZyami1>, Make<CTrans3DZyamiZyami2>,                          // 53
};

}  // namespace

// The index is id + 1: -1 reads entry 0, 39 reads entry 40 and 55 reads entry 56, the last.
// Nothing is checked here, so the id must already lie within kFirstId and kLastId.
ITrans3DBase* CTrans3DFactory::_CreateEffect(int id) { return kMakers[id - kFirstId](); }

ITrans3DBase* CTrans3DFactory::Create(int id) {
    // This test comes first because it guards the table lookup. Unknown ids get the same
    // do-nothing object as id 0, so a null result means only that memory ran out.
    if (id < kFirstId || id > kLastId || id == 0) return new (std::nothrow) CTrans3DNone;
    // The caller is not told of the swap; the fade arrives in place of the effect asked for.
    if (MustFade(id)) return new (std::nothrow) CTrans3DFade;
    return _CreateEffect(id);
}

// For effects from Create, which are made with new. A null effect is allowed and does nothing.
void CTrans3DFactory::Release(ITrans3DBase* effect) { delete effect; }

}  // namespace DuruZudo
