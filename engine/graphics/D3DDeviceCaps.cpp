/*
 * Reads the adapter's video memory figures and capability record once, at construction, answers
 * questions from them and writes the system report. The constructor takes the figures first, then
 * the record, then has _WriteSystemInfo print both, and only afterwards clamps the figures, so
 * this order decides what the report shows. The size and version getters work on the stored
 * record, while the two IsTextureFormat overloads ask Direct3D anew on each call. The texture byte
 * count is what changes after construction, and it has a lock of its own.
 */
#include "engine/graphics/D3DDeviceCaps.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/base/CPUID.h"
#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Direct3D8.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::FormatString;

namespace {

// Upper bound on the texture side the getters report, whatever the adapter allows. It is a DWORD
// like the caps members because std::min needs both arguments to have one type.
constexpr DWORD kMaxTextureSide = 1024;

struct FormatBits {
    int bits;
    std::initializer_list<uint32_t> formats;
};

// Total and available bytes of physical memory and of the commit space (the
// virtual memory figures) from the kernel.
struct MemoryFigures {
    uint64_t totalPhysical = 0, freePhysical = 0, totalVirtual = 0, freeVirtual = 0;
};

// Parses the kernel's "Key: number unit" lines. A file that can't be opened ends the loop at once
// and leaves all the figures 0.
MemoryFigures ReadMemoryFigures() {
    MemoryFigures m;
    uint64_t committed = 0;
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        // Drops the rest of the line, so the unit isn't taken for the next key. A line without a
        // unit just yields an empty rest.
        std::getline(in, unit);
        const uint64_t bytes = kib * 1024;
        if (key == "MemTotal:") m.totalPhysical = bytes;
        if (key == "MemAvailable:") m.freePhysical = bytes;
        if (key == "CommitLimit:") m.totalVirtual = bytes;
        if (key == "Committed_AS:") committed = bytes;
    }
    // Under overcommit the committed amount can exceed the limit, and the unsigned subtraction
    // would then wrap to a huge figure; 0 is reported instead.
    m.freeVirtual = m.totalVirtual > committed ? m.totalVirtual - committed : 0;
    return m;
}

// One printable member of D3DCAPS8: its name and where its four bytes lie. isFloat decides whether
// the report shows them as a decimal number or as hexadecimal bits.
struct CapsMember {
    const char* name;
    size_t offset;
    bool isFloat;
};

// The member's name is turned into both the label and the offset, so the two can't drift apart. A
// float member needs CAPS_FLOAT, otherwise its bit pattern is printed as an integer.
#define CAPS_INT(member) {#member, offsetof(D3DCAPS8, member), false}
#define CAPS_FLOAT(member) {#member, offsetof(D3DCAPS8, member), true}
// Every member after DeviceType, in declaration order.
constexpr CapsMember kCapsMembers[] = {
    CAPS_INT(AdapterOrdinal), CAPS_INT(Caps), CAPS_INT(Caps2), CAPS_INT(Caps3), CAPS_INT(PresentationIntervals),
    CAPS_INT(CursorCaps), CAPS_INT(DevCaps), CAPS_INT(PrimitiveMiscCaps), CAPS_INT(RasterCaps),
    CAPS_INT(ZCmpCaps), CAPS_INT(SrcBlendCaps), CAPS_INT(DestBlendCaps), CAPS_INT(AlphaCmpCaps),
    CAPS_INT(ShadeCaps), CAPS_INT(TextureCaps), CAPS_INT(TextureFilterCaps), CAPS_INT(CubeTextureFilterCaps),
    CAPS_INT(VolumeTextureFilterCaps), CAPS_INT(TextureAddressCaps), CAPS_INT(VolumeTextureAddressCaps),
    CAPS_INT(LineCaps), CAPS_INT(MaxTextureWidth), CAPS_INT(MaxTextureHeight), CAPS_INT(MaxVolumeExtent),
    CAPS_INT(MaxTextureRepeat), CAPS_INT(MaxTextureAspectRatio), CAPS_INT(MaxAnisotropy),
    CAPS_FLOAT(MaxVertexW), CAPS_FLOAT(GuardBandLeft), CAPS_FLOAT(GuardBandTop), CAPS_FLOAT(GuardBandRight),
    CAPS_FLOAT(GuardBandBottom), CAPS_FLOAT(ExtentsAdjust), CAPS_INT(StencilCaps), CAPS_INT(FVFCaps),
    CAPS_INT(TextureOpCaps), CAPS_INT(MaxTextureBlendStages), CAPS_INT(MaxSimultaneousTextures),
    CAPS_INT(VertexProcessingCaps), CAPS_INT(MaxActiveLights), CAPS_INT(MaxUserClipPlanes),
    CAPS_INT(MaxVertexBlendMatrices), CAPS_INT(MaxVertexBlendMatrixIndex), CAPS_FLOAT(MaxPointSize),
    CAPS_INT(MaxPrimitiveCount), CAPS_INT(MaxVertexIndex), CAPS_INT(MaxStreams), CAPS_INT(MaxStreamStride),
    CAPS_INT(VertexShaderVersion), CAPS_INT(MaxVertexShaderConst), CAPS_INT(PixelShaderVersion),
    CAPS_FLOAT(MaxPixelShaderValue),
};
#undef CAPS_INT
#undef CAPS_FLOAT

// The report's text for each Windows version code; "%d" takes the service pack.
const char* WindowsName(int code) {
    // The position is the version code: code 9 gives the WindowsXP text. The bound 13 below has to
    // follow the number of entries, and codes outside it fall back to entry 0.
    static const char* const kNames[] = {
        SJIS("不明なWindows"), SJIS("Windows95以前"), SJIS("Windows95 ServicePack %d"), SJIS("Windows95OSR2 ServicePack %d"),
        SJIS("Windows98 ServicePack %d"), SJIS("Windows98SE ServicePack %d"), SJIS("WindowsME ServicePack %d"),
        SJIS("WindowsNT ServicePack %d"), SJIS("Windows2000 ServicePack %d"), SJIS("WindowsXP ServicePack %d"),
        SJIS("Windows2003Server ServicePack %d"), SJIS("WindowsVista ServicePack %d"), SJIS("WindowsVista Later ServicePack %d"),
    };
    return code >= 0 && code < 13 ? kNames[code] : kNames[0];
}

// Writes report lines to a file it only borrows: the CFile must stay open and outlive the CReport.
class CReport {
public:
    explicit CReport(File::CFile& file) : m_File(file) {}
    void Line(const std::string& text) {
        // The line end is added here, so callers pass text without one, and an empty string gives
        // a blank line.
        const std::string line = text + "\r\n";
        m_File.Write(line.data(), 1, static_cast<uint32_t>(line.size()));
    }
    // "%40s : value"
    void Field(const char* label, const std::string& value) { Line(FormatString("%40s : ", label) + value); }

private:
    File::CFile& m_File;
};

// Turns the null of GetFormatName into printable text, since a null must not reach std::string or
// a "%s".
std::string FormatText(D3DFORMAT format) {
    const char* name = GetFormatName(format);
    return name != nullptr ? name : "Unknown";
}

}  // namespace

// Searches the rows for the format's number and returns the row's bit count: R5G6B5 is 23, stands
// in the 16 row and gives 16. A format in no row falls through to 0, so a caller dividing by the
// result must test it first.
int GetFormatBitCount(D3DFORMAT format) {
    static const FormatBits kTable[] = {
        {24, {20}},
        {32, {21, 22, 62, 63, 64, 65, 71, 75, 77, 79, 102}},
        {16, {23, 24, 25, 26, 29, 30, 40, 51, 60, 61, 70, 73, 80, 101}},
        {8, {27, 28, 41, 50, 52}},
    };
    for (const FormatBits& row : kTable)
        for (uint32_t f : row.formats)
            if (f == format) return row.bits;
    return 0;
}

// Indexes the names by distance from D3DFMT_R8G8B8: format 22 is entry 2, "X8R8G8B8". Entry 8 is
// null on purpose of the indexing, so format 28 gives null although it lies inside the range;
// callers must test the result.
const char* GetFormatName(D3DFORMAT format) {
    static const char* const kNames[] = {"R8G8B8",   "A8R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5", "A1R5G5B5",
                                         "A4R4G4B4", "R3G3B2",   nullptr,    "A8R3G3B2", "X4R4G4B4"};
    if (format < D3DFMT_R8G8B8 || format > D3DFMT_X4R4G4B4) return nullptr;
    return kNames[format - D3DFMT_R8G8B8];
}

CD3DDeviceCaps::CD3DDeviceCaps(CDirect3D8* owner, UINT adapter, D3DDEVTYPE type)
    : m_Adapter(adapter), m_DeviceType(type), m_Owner(owner) {
    // With no owner or no Direct3D object the record and both memory figures stay zero and no
    // report is written.
    if (m_Owner == nullptr || m_Owner->GetD3D() == nullptr) return;
    Auxiliary::GetVideoMemorySize(&m_TotalVideoMemory, &m_FreeVideoMemory);
    const HRESULT hr = m_Owner->GetD3D()->GetDeviceCaps(m_Adapter, m_DeviceType, &m_Caps);
    if (FAILED(hr)) {
        // Zeroes whatever the failed call may have left, so the getters answer 0 or false. The
        // memory figures read above are kept, and no report is written.
        m_Caps = D3DCAPS8{};
        DebugLog(SJIS("CD3DDeviceCaps::CD3DDeviceCaps() GetDeviceCaps()に失敗[APIReturnValue:%s]"),
                 HResultToString(hr).c_str());
        return;
    }
    _WriteSystemInfo();
    if (IsPixelShaderVersion(1, 0)) return;
    // Without pixel shaders every large-video-memory path is switched off.
    if (m_TotalVideoMemory >= 32) m_TotalVideoMemory = 32;
    // The report has already been written at this point, so it shows the figures as they were
    // before the clamp.
    if (m_FreeVideoMemory >= 32) m_FreeVideoMemory = 32;
}

// An adapter limit of 4096 gives 1024, one of 512 stays 512, and a zeroed record gives 0.
DWORD CD3DDeviceCaps::GetMaxTextureWidth() const { return std::min(m_Caps.MaxTextureWidth, kMaxTextureSide); }
DWORD CD3DDeviceCaps::GetMaxTextureHeight() const { return std::min(m_Caps.MaxTextureHeight, kMaxTextureSide); }
SIZE CD3DDeviceCaps::GetMaxTextureSize() const {
    return SIZE{static_cast<LONG>(GetMaxTextureWidth()), static_cast<LONG>(GetMaxTextureHeight())};
}

bool CD3DDeviceCaps::IsPixelShaderVersion(DWORD major, DWORD minor) const {
    // The low word holds major in the high byte and minor in the low one, so a plain comparison
    // orders the versions. Version 1.4 is 0x0104 and passes a request for 1.1 (0x0101) but not one
    // for 2.0 (0x0200).
    const DWORD have = m_Caps.PixelShaderVersion & 0xFFFF;
    return have >= ((major & 0xFF) << 8 | (minor & 0xFF));
}

void CD3DDeviceCaps::AddTextureMemory(int width, int height) {
    Thread::CCriticalLock lock(m_Lock);
    // Counts four bytes a pixel whatever the format, so 256 by 256 adds 262144. SubTextureMemory
    // needs the same width and height later for the sum to return to its old value.
    m_UsedTextureMemory += width * height * 4;
}

void CD3DDeviceCaps::SubTextureMemory(int width, int height) {
    Thread::CCriticalLock lock(m_Lock);
    // The counter is signed: subtracting more than was added gives a negative number, not a huge
    // one.
    m_UsedTextureMemory -= width * height * 4;
}

int32_t CD3DDeviceCaps::GetUsedTextureMemory() {
    Thread::CCriticalLock lock(m_Lock);
    return m_UsedTextureMemory;
}

bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil,
                                     D3DFORMAT adapterFormat) {
    if (m_Owner == nullptr || m_Owner->GetD3D() == nullptr) return false;
    // When both flags are set the render target wins and the depth-stencil use isn't asked about.
    const DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : depthStencil ? D3DUSAGE_DEPTHSTENCIL : 0;
    const HRESULT hr =
        m_Owner->GetD3D()->CheckDeviceFormat(m_Adapter, m_DeviceType, adapterFormat, usage, D3DRTYPE_TEXTURE, format);
    // An unsupported format also arrives here as a failed result, so a mere probe that answers
    // false leaves a log line too.
    if (FAILED(hr)) {
        DebugLog(SJIS("CD3DDeviceCaps::IsTextureFormat() CheckDeviceFormat()に失敗[APIReturnValue:%s]"),
                 HResultToString(hr).c_str());
        return false;
    }
    return true;
}

bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil) {
    if (m_Owner == nullptr || m_Owner->GetD3D() == nullptr) return false;
    // Looks up the display format on each call, so the answer follows a change of display mode;
    // the overload above does the actual check.
    D3DDISPLAYMODE mode{};
    const HRESULT hr = m_Owner->GetD3D()->GetAdapterDisplayMode(m_Adapter, &mode);
    if (FAILED(hr)) {
        DebugLog(SJIS("CD3DDeviceCaps::IsTextureFormat() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]"),
                 HResultToString(hr).c_str());
        return false;
    }
    return IsTextureFormat(format, renderTarget, depthStencil, mode.Format);
}

// Runs only from the constructor, after it has checked the owner and its Direct3D object, so
// neither is tested again here. It needs the memory figures and the caps record filled in
// beforehand.
void CD3DDeviceCaps::_WriteSystemInfo() {
    using namespace Auxiliary;
    // The directory has to exist before the file can be created in it.
    CreateDirectoryTree(GetUserDataDirectory());
    File::CFile file;
    file.Create(RemoveDoubleBackslash(GetUserDataDirectory() + "\\" + "info.txt"), true);
    // The report is optional: if the file can't be created, construction carries on without it.
    if (!file.IsOpen()) return;
    CReport report(file);
    report.Line(SJIS("■■■■■システム情報■■■■■"));
    report.Line(GetProgramPath());
    report.Line("");
    report.Line("----------System----------");
    int servicePack = 0;
    const int windows = GetWindowsVersionEx(&servicePack);
    char text[256];
    // The table text is itself the format string. The first two entries have no "%d", and the
    // surplus service pack argument is then ignored.
    std::snprintf(text, sizeof text, WindowsName(windows), servicePack);
    report.Field(SJIS("OS名"), text);
    CCPUID* cpu = CCPUID::GetInstance();
    report.Field(SJIS("CPU名"), cpu->GetBrand());
    report.Field(SJIS("CPUベンダID"), cpu->GetVendor());
    const uint64_t mhz = MeasureCPUClock(100);
    // One measurement is shown in both units: 3000 prints as 3000 MHz and 3.000000 GHz.
    std::snprintf(text, sizeof text, "%40s : %d MHz ( %f GHz )", SJIS("CPU周波数(実測値)"), static_cast<int>(mhz),
                  static_cast<uint32_t>(mhz) / 1000.0);
    report.Line(text);
    static const char* const kFeatures[] = {"MMX  ", "SSE  ", "SSE2  ", "3DNow!  ", "E3DNow!  "};
    std::string features;
    // Bit n of the feature mask belongs to kFeatures[n], so the order of the names matters: a mask
    // of 7 gives MMX, SSE and SSE2.
    for (int bit = 0; bit < 5; ++bit)
        if ((cpu->GetCPUFeatures() >> bit) & 1) features += kFeatures[bit];
    report.Field(SJIS("CPUタイプ"), features);
    const MemoryFigures memory = ReadMemoryFigures();
    const std::pair<const char*, uint64_t> kMemory[] = {
        {SJIS("最大物理メモリ"), memory.totalPhysical}, {SJIS("空き物理メモリ"), memory.freePhysical},
        {SJIS("最大仮想メモリ"), memory.totalVirtual},  {SJIS("空き仮想メモリ"), memory.freeVirtual}};
    for (const auto& [label, bytes] : kMemory)
        report.Line(FormatString("%40s : %6dMB", label, static_cast<int>(bytes >> 20)));
    report.Line("");
    report.Line("----------Display----------");
    report.Field(SJIS("デバイス種類"), "\\\\.\\DISPLAY1");
    report.Field(SJIS("デバイス名前"), window::IsHeadless() ? "Gloam software display (headless)"
                                                             : "Gloam software display (SDL2)");
    report.Line(FormatString("%40s : %6d MB", SJIS("最大VRAM量"), static_cast<int>(m_TotalVideoMemory >> 20)));
    report.Line(FormatString("%40s : %6d MB", SJIS("空きVRAM量"), static_cast<int>(m_FreeVideoMemory >> 20)));
    report.Line("");
    report.Line(FormatString("%40s", SJIS("○現在の画面構成")));
    // Starts zeroed, so if the call doesn't fill it in, the report shows zeros and the "Unknown"
    // format line instead of stray memory.
    D3DDISPLAYMODE mode{};
    m_Owner->GetAdapterDisplayMode(&mode, m_Adapter);
    report.Line(FormatString("%40s : %d", "Width", static_cast<int>(mode.Width)));
    report.Line(FormatString("%40s : %d", "Height", static_cast<int>(mode.Height)));
    report.Line(FormatString("%40s : %d", "RefreshRate", static_cast<int>(mode.RefreshRate)));
    if (GetFormatName(mode.Format) != nullptr)
        report.Field("Format", GetFormatName(mode.Format));
    else
        report.Line(FormatString("Format : %d(Unknown)", static_cast<int>(mode.Format)));
    report.Line("");
    report.Line("----------Display Device Caps----------");
    static const char* const kDeviceTypes[] = {"HAL", "REF", "SW"};
    // The device types start at 1, hence the subtraction: D3DDEVTYPE_HAL takes entry 0. The range
    // test keeps other values from indexing outside the three names.
    if (m_Caps.DeviceType >= D3DDEVTYPE_HAL && m_Caps.DeviceType <= D3DDEVTYPE_SW)
        report.Field("DeviceType", kDeviceTypes[m_Caps.DeviceType - 1]);
    else
        report.Field("DeviceType", FormatString("0x%X(Unkown)", static_cast<unsigned>(m_Caps.DeviceType)));
    // The record is walked as bytes with the table's offsets; memcpy then reads each member as a
    // float or an integer without casting the pointer to the wrong type.
    const auto* record = reinterpret_cast<const unsigned char*>(&m_Caps);
    for (const CapsMember& member : kCapsMembers) {
        if (member.isFloat) {
            float value;
            std::memcpy(&value, record + member.offset, sizeof value);
            std::snprintf(text, sizeof text, "%40s : %f", member.name, static_cast<double>(value));
            report.Line(text);
            continue;
        }
        uint32_t value;
        std::memcpy(&value, record + member.offset, sizeof value);
        report.Line(FormatString("%40s : 0x%08X", member.name, value));
    }
    report.Line("");
    report.Line("----------Display Format----------");
    IDirect3D8* d3d = m_Owner->GetD3D();
    const UINT count = d3d->GetAdapterModeCount(m_Adapter);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m{};
        // A mode that can't be read is left out, and the listing goes on with the next one.
        if (d3d->EnumAdapterModes(m_Adapter, i, &m) != D3D_OK) continue;
        report.Line(FormatString(SJIS("%5d×%5d : %3dHz : %s"), static_cast<int>(m.Width), static_cast<int>(m.Height),
                                 static_cast<int>(m.RefreshRate), FormatText(m.Format).c_str()));
    }
    file.Close();
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
