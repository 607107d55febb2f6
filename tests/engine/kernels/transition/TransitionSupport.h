// Helpers of the transition kernel tests: scripted draws for the random
// kernels and the reference blend of one pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/kernels/transition/TransitionBlit.h"
#include "support/PixelPairs.h"

namespace gloam_test {

namespace gfx = TovoGameSDK4th::Base::Graphics;

// Hands the kernels the given values first, then values of a fixed generator,
// and records every value handed out. Installed for the object's lifetime.
class ScriptedDraws : public gfx::ITransitionDrawSource {
public:
    explicit ScriptedDraws(std::vector<uint32_t> script = {}, uint32_t seed = 5) : m_Script(script), m_Rng(seed) {
        gfx::SetTransitionDrawSource(this);
    }
    ~ScriptedDraws() override { gfx::SetTransitionDrawSource(nullptr); }
    uint32_t Next() override {
        const uint32_t v = m_Given.size() < m_Script.size() ? m_Script[m_Given.size()] : m_Rng();
        m_Given.push_back(v);
        return v;
    }
    const std::vector<uint32_t>& Given() const { return m_Given; }
    void Clear() { m_Given.clear(), m_Script.clear(); }

private:
    std::vector<uint32_t> m_Script;
    std::mt19937 m_Rng;
    std::vector<uint32_t> m_Given;
};

// Reads recorded draws back as CRandom::Random(n) gives them.
class Replay {
public:
    explicit Replay(const std::vector<uint32_t>& values) : m_Values(values) {}
    int Random(int n) {
        if (n == 0) return 0;
        EXPECT_LT(m_Next, m_Values.size()) << "the kernel took fewer draws than the reference";
        if (m_Next >= m_Values.size()) return 0;
        return static_cast<int>(m_Values[m_Next++] % static_cast<uint32_t>(n));
    }
    bool AllUsed() const { return m_Next == m_Values.size(); }

private:
    const std::vector<uint32_t>& m_Values;
    size_t m_Next = 0;
};

// The blend that a kernel owes one pixel, by the planes present and the key.
template <class D, class S>
void ReferenceBlend(TestImage& dst, TestImage& src, const gfx::BlitArgs& a, int dx, int dy, int sx, int sy,
                    uint8_t opacity) {
    D& d = gfx::PixelAt<D>(dst.Px(dx, dy, D::kBytes));
    const S& s = gfx::PixelAt<S>(src.Px(sx, sy, S::kBytes));
    if (a.dstAlphaBits && a.srcAlphaBits)
        d.BlendBothAlpha(s, dst.A(dx, dy), *src.A(sx, sy), opacity);
    else if (a.dstAlphaBits)
        d.BlendDstAlpha(s, dst.A(dx, dy), opacity);
    else if (a.srcAlphaBits)
        d.Blend(s, gfx::MulAlpha(*src.A(sx, sy), opacity));
    else if (a.useKey)
        d.BlendKeyed(s, &a.key, opacity);
    else
        d.Blend(s, opacity);
}

namespace transition_case {

// A blit that the clip trims on the left and top and the source rectangle
// ends before the clip, with room beyond the clip on the right and below: it
// clips to the point (1, 3) and the source rectangle {2, 2, 9, 8} (7 x 6),
// with the requested point (-1, 2) two columns left and one row up.
constexpr int kDstW = 11, kDstH = 10, kSrcW = 12, kSrcH = 10;
constexpr int kX = -1, kY = 2;
constexpr RECT kSrcRect{0, 1, 9, 8};
constexpr RECT kClip{1, 3, 10, 9};
constexpr int kX0 = 1, kY0 = 3, kLeft = 2, kTop = 2, kW = 7, kH = 6;

}  // namespace transition_case

}  // namespace gloam_test
