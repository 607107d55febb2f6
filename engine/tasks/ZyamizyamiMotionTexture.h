// The distorting kinds 42 and 43: the picture shows out of, and hides into,
// a noisy tearing that changes every frame.  Kind 42 shifts each pixel row
// sideways by a random sawtooth, kind 43 each column up and down.  One
// counter runs 0 to 256: the larger it is, the smaller the tearing; from 255
// on the picture is drawn plainly, its alpha faded by the counter.
//
// Devices with two texture stages and pixel shader 1.4 tear the picture in a
// pixel program that reads it through a noise texture of displacements; the
// others tear a copy in software, run by run, and draw that.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/base/Random.h"
#include "engine/tasks/MotionTextureBase.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DDevice;
class CD3DPixelShader;
}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D

namespace DuruZudo {

// The programs and the generator of the shaded path, owned by the kind's draw.
struct ZyamizyamiKit {
    // Null when the program could not be made.
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DPixelShader* shader;
    TovoGameSDK4th::Base::Math::CRandom* random;
};

class CZyamizyamiMotionTexture : public CCountedMotionTexture {
public:
    // The direction pixels are shifted in: along the rows (kind 42) or the
    // columns (kind 43).
    enum Axis { kRows, kColumns };
    // Rows of the noise texture; its width is the picture's.
    static constexpr int kNoiseRows = 256;
    // The noise texel that shifts nothing (by far less than one texel).
    static constexpr uint32_t kNeutralTexel = 0x80808080;

    // Displacement sizes stay below this amplitude at counter value v (1 to 254).
    static int NoiseAmplitude(Axis axis, int v);
    // The noise texel that shifts by d (-125 to 125): 128 + d in the red
    // byte for rows, in the green byte for columns.
    static constexpr uint32_t NoiseTexel(Axis axis, int d) {
        const auto byte = static_cast<uint32_t>(128 + d);
        return axis == kRows ? 0x80008080u | byte << 16 : 0x80800080u | byte << 8;
    }
    // One row of noise: ramps of displacement from j down to -j, j drawn
    // below the amplitude for each ramp (a drawn 0 gives one neutral texel),
    // entered a drawn number of steps late.
    static void FillNoiseRow(TovoGameSDK4th::Base::Math::CRandom& random, Axis axis, int amplitude, uint32_t* row,
                             int width);
    // The same with the late steps given and each ramp's j from nextRun().
    template <class NextRun>
    // A ramp's skipped steps are left out whole, the rest written in one loop.
    static void FillNoiseRuns(int skip, NextRun nextRun, Axis axis, uint32_t* row, int width) {
        for (int i = 0; i < width;) {
            const int j = nextRun();
            if (j == 0) {
                row[i++] = kNeutralTexel;
                continue;
            }
            const int steps = std::max(2 * j + 1, 0);
            const int skipped = std::min(std::max(skip, 0), steps);
            skip -= skipped;
            const int n = std::min(steps - skipped, width - i);
            const int top = j - skipped;
            for (int k = 0; k < n; ++k) row[i + k] = NoiseTexel(axis, top - k);
            i += n;
        }
    }

    // The program texts, laid out as stored; their lengths are part of them.
    static const char kVertexProgram[];
    static const char kPixelProgram[];
    static constexpr DWORD kVertexProgramLength = 58;
    static constexpr DWORD kPixelProgramLength = 242;
    static const DWORD kVertexDeclaration[];

protected:
    explicit CZyamizyamiMotionTexture(Axis axis) : CCountedMotionTexture({}, true), m_Axis(axis) {}
    // The showing draw; `kit` gives the shaded path's programs and
    // generator, made on its first call.
    void _DrawDistorted(const D3DMATRIX* matrix, ZyamizyamiKit (*kit)());

private:
    using CD3DDevice = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
    void _DrawShaded(CD3DDevice* device, const D3DMATRIX* placed, int v, const ZyamizyamiKit& kit);
    void _DrawSoftware(const D3DMATRIX* placed, int v);

    Axis m_Axis;
};

class CZyamizyami1MotionTexture : public CZyamizyamiMotionTexture {
public:
    CZyamizyami1MotionTexture() : CZyamizyamiMotionTexture(kRows) {}

protected:
    void _DrawShowing(const D3DMATRIX* matrix) override;
};

class CZyamizyami2MotionTexture : public CZyamizyamiMotionTexture {
public:
    CZyamizyami2MotionTexture() : CZyamizyamiMotionTexture(kColumns) {}

protected:
    void _DrawShowing(const D3DMATRIX* matrix) override;
};

}  // namespace DuruZudo
