/*
 * Draws process statistics over the scene from textures made once in the constructor: one for each
 * label and one for each digit. StartMeasure and EndMeasure feed frame times into a ring; Draw
 * turns them and the system counters into row values on some calls, reads the keys, and then draws
 * every label with its number composed from digit textures.
 */
#include "engine/base/DebugStringLayer3D.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/TextureText.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base {

using namespace AppFrame;

namespace {

// The order is tied to _Refresh: the label at index n describes m_Values[n], so a row must be
// added or moved in both places.
constexpr const char* kLabels[CDebugStringLayer3D::kRows] = {
    "FPS                        :", "ProcessorTime[%]           :", "ProcessProcessorTime[%]    :",
    "Available Memory[KB]       :", "Handle Count               :", "Thread Count               :",
    "WorkingSet Memory[KB]      :", "WorkingSet Memory Peak[KB] :", "Private Memory[KB]         :",
    "Virtual Memory[KB]         :", "Virtual Memory Peak[KB]    :", "GDI Objects Count          :",
    "USER Objects Count         :", "D3DTexture Total Size[MB]  :",
};

// Byte counts shown in KiB; a count beyond the row's range shows its largest
// value rather than a wrapped one.
int Kilobytes(int64_t bytes) { return static_cast<int>(std::clamp<int64_t>(bytes / 1024, 0, INT_MAX)); }

int UsedTextureMegabytes() {
    Graphics::Graphics3D::CDirect3D8* d3d = Graphics::Graphics3D::CDirect3DManager::Get(GetCurrentHWnd());
    if (d3d == nullptr || d3d->GetCaps() == nullptr) return 0;
    // Shifting by 20 divides by 1048576, rounding down: 3500000 shows as 3.
    return d3d->GetCaps()->GetUsedTextureMemory() >> 20;
}

// Shared by every overlay of the process: the values are taken on the
// calls where it is 0, every 16th.
int g_RefreshCounter = 0;

constexpr int kTextKind = 2, kTextVariant = 2, kFontSize = 12;
constexpr int kLeft = 10, kTop = 10, kRowStep = 20, kNumberX = 186, kDigitStep = 10;

}  // namespace

CDebugStringLayer3D::CDebugStringLayer3D() {
    _CreateDigits();
    for (int row = 0; row < kRows; ++row) _CreateLabel(row);
    DebugLogInDebugMode("DebugLayer : [F6]Disable [F7]HalfVisible [F8]Visible");
}

// Defined here, where CTextureText is complete; the header only declares it, and the unique_ptr
// members need the full type to delete it.
CDebugStringLayer3D::~CDebugStringLayer3D() = default;

std::unique_ptr<CDebugStringLayer3D::Texture> CDebugStringLayer3D::_CreateText(const char* text) {
    auto texture = std::make_unique<Texture>();
    texture->GetFont().SetSize(kFontSize, 0);
    texture->SetText(text, kTextKind, kTextVariant, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    return texture;
}

void CDebugStringLayer3D::_CreateDigits() {
    for (int digit = 0; digit < 10; ++digit)
        m_Textures[kDigitSlot + digit] = _CreateText(Auxiliary::IntToString(digit).c_str());
}

void CDebugStringLayer3D::_CreateLabel(int row) { m_Textures[row] = _CreateText(kLabels[row]); }

void CDebugStringLayer3D::StartMeasure() { m_Stopwatch.Start(); }

void CDebugStringLayer3D::EndMeasure() {
    const int t = m_Stopwatch.GetTime();
    // Times are treated as milliseconds: 16 gives 62 frames a second. A time of 0 would divide by
    // zero, so it counts as 1000.
    m_CurrentRate = t != 0 ? 1000 / t : 1000;
    m_FrameTimes[m_RingIndex] = t;
    // Wraps from 14 to 0, so each new time replaces the oldest one.
    m_RingIndex = (m_RingIndex + 1) % kFrameRing;
}

void CDebugStringLayer3D::_Refresh() {
    UpdatePerformanceCounters();
    int64_t sum = 0;
    for (int t : m_FrameTimes) sum += t;
    // Averages the times, not the rates: a sum of 250 over 15 frames gives 16, shown as 62.
    const int64_t average = sum / kFrameRing;
    m_Values[0] = average != 0 ? static_cast<int>(1000 / average) : 1000;
    m_Values[1] = GetProcessorTime();
    m_Values[2] = GetProcessProcessorTime();
    m_Values[3] = Kilobytes(GetAvailableMemory());
    m_Values[4] = GetHandleCount();
    m_Values[5] = GetThreadCount();
    m_Values[6] = Kilobytes(GetWorkingSetSize());
    m_Values[7] = Kilobytes(GetWorkingSetPeak());
    m_Values[8] = Kilobytes(GetPrivateBytes());
    m_Values[9] = Kilobytes(GetVirtualBytes());
    m_Values[10] = Kilobytes(GetVirtualBytesPeak());
    m_Values[11] = GetGDIObjectCount();
    m_Values[12] = GetUSERObjectCount();
    m_Values[13] = UsedTextureMegabytes();
}

void CDebugStringLayer3D::_ReadKeys() {
    const std::pair<int, int> keys[] = {{VK_F6, 0}, {VK_F7, 0x80}, {VK_F8, 0xFF}};
    for (auto [key, alpha] : keys) {
        // The top bit means the key is down now. The chosen alpha stays after release, and with
        // several keys down the last in the list wins.
        if ((GetAsyncKeyState(key) & 0x8000) != 0) m_Alpha = alpha;
    }
}

bool CDebugStringLayer3D::Draw() {
    if (g_RefreshCounter == 0) _Refresh();
    if (++g_RefreshCounter > 15) g_RefreshCounter = 0;
    _ReadKeys();
    // Alpha goes into the top byte over white: 0x80 gives 0x80FFFFFF. The cast comes first because
    // 0xFF shifted by 24 would not fit a signed int.
    const uint32_t colour = static_cast<uint32_t>(m_Alpha) << 24 | 0xFFFFFF;
    for (int row = 0; row < kLabelSlots; ++row) {
        // Only the first 14 of the 20 label slots are filled; the empty ones are skipped with
        // their numbers.
        if (m_Textures[row] == nullptr) continue;
        const int y = kTop + kRowStep * row;
        m_Textures[row]->Draw(static_cast<float>(kLeft), static_cast<float>(y), colour);
        _DrawNumber(row < kRows ? m_Values[row] : 0, kNumberX, y, colour);
    }
    return true;
}

void CDebugStringLayer3D::_DrawNumber(int value, int x, int y, uint32_t colour) {
    // Negative numbers have no digit textures: they show as 0.
    const int64_t number = std::max(value, 0);
    int digits = 1;
    // Counts digits by comparing powers of ten, so 0 still has one digit. The power is 64-bit
    // because for INT_MAX it climbs to 10000000000.
    for (int64_t power = 10; power <= number; power *= 10) ++digits;
    int64_t rest = number;
    // Runs from the last digit to the first, since rest % 10 yields the lowest one. For 305 at x =
    // 186, the 5 is drawn at 206, the 0 at 196 and the 3 at 186, which keeps numbers left-aligned.
    for (int i = digits - 1; i >= 0; --i, rest /= 10) {
        Texture* digit = m_Textures[kDigitSlot + rest % 10].get();
        digit->Draw(static_cast<float>(x + kDigitStep * i), static_cast<float>(y), colour);
    }
}

}  // namespace TovoGameSDK4th::Base
