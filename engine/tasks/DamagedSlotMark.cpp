/*
 * Fills a rectangle and centres up to two lines of text on it. Draw prepares the text textures
 * through _LayOut, measures them to find the height of the block, then draws them from the top
 * down.
 */
#include "engine/tasks/DamagedSlotMark.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace DuruZudo {

namespace {

constexpr D3DCOLOR kFill = 0xff4a1c20;
constexpr int kFontType = 1;  // proportional Gothic
constexpr int kFontSize = 14;
constexpr int kGap = 4;

}  // namespace

void CDamagedSlotMark::_LayOut() {
    // A count above 0 marks the texts as ready. If no part came back, the count stays 0 and the
    // next Draw asks again.
    if (m_PartCount > 0) return;
    const std::vector<std::string_view> texts = window::BoxTextParts(SJIS("破損データ"), "Damaged");
    m_PartCount = std::min(texts.size(), std::size(m_Parts));
    for (size_t i = 0; i < m_PartCount; ++i) {
        CStringTexture& part = m_Parts[i];
        part.SetMaxLineNum(1);
        part.SetMaxCharNum(16);
        part.SetFontType(kFontType);
        part.GetFont().SetSize(kFontSize, 0);
        part.SetFontColor(0xffffffff);
        part.SetString(std::string(texts[i]));
        part.ShowNow();
    }
}

void CDamagedSlotMark::Draw(int x, int y, int width, int height) {
    using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
    _LayOut();
    DrawFillRect(CD3DDeviceReference::GetDevice(), static_cast<float>(x), static_cast<float>(y),
                 static_cast<float>(x + width), static_cast<float>(y + height), kFill);
    // Starting at minus one gap leaves gaps only between the parts: two parts 14 high give -4 + 18
    // + 18 = 32, so in a height of 100 the first starts 34 below y and the second 52.
    int total = -kGap;
    for (size_t p = 0; p < m_PartCount; ++p) {
        int partHeight = 0;
        m_Parts[p].GetSize(nullptr, &partHeight);
        total += partHeight + kGap;
    }
    int top = y + (height - total) / 2;
    for (size_t p = 0; p < m_PartCount; ++p) {
        CStringTexture& part = m_Parts[p];
        int partWidth = 0, partHeight = 0;
        part.GetSize(&partWidth, &partHeight);
        part.SetPos(x + (width - partWidth) / 2, top);
        part.Draw();
        top += partHeight + kGap;
    }
}

}  // namespace DuruZudo
