#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageAnime2.h"

#include <algorithm>
#include <cmath>

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/scenario/TalkCgImage.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/tasks/DivideTexture.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;
namespace DataValue = TovoGameSDK4th::Base::DataValue;
using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::File::CScriptReader;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;

namespace {

constexpr int kFields = 10;
namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
constexpr int kPoolSystem = 2;

int Field(const std::string* fields, int i) { return Aux::StringToInt(fields[i]); }

// The device's texture memory, or 0 without a device (a small device).
uint32_t VideoMemory() {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    auto* caps = device != nullptr ? device->GetCaps() : nullptr;
    return caps != nullptr ? caps->GetTotalVideoMemory() : 0;
}

// Whether the frames of a loop ever use up elapsed time: a loop whose
// durations add up to nothing would advance for ever in one update.
bool LoopMovesOn(const std::vector<CTalkCgImageAnime2::Frame>& frames) {
    int64_t total = 0;
    for (const auto& frame : frames) total += frame.duration;
    return total > 0;
}

// The time a frame takes: a negative duration takes none, so skipping a
// frame never gives time back to the ones after it.
float TimeOf(const CTalkCgImageAnime2::Frame& frame) { return static_cast<float>(std::max(frame.duration, 0)); }

// The time one pass over all frames takes.
double PassTime(const std::vector<CTalkCgImageAnime2::Frame>& frames) {
    double total = 0.0;
    for (const auto& frame : frames) total += TimeOf(frame);
    return total;
}

}  // namespace

CTalkCgImageAnime2::~CTalkCgImageAnime2() { CTalkCgImageAnime2::Release(); }

// ---- values ----

void CTalkCgImageAnime2::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }
void CTalkCgImageAnime2::SetBlur(int strength) { m_Blur = std::clamp(strength, 0, 255); }

SIZE CTalkCgImageAnime2::GetSize() {
    if (!IsLoaded() || m_Parts.empty() || m_Parts[0].texture == nullptr) return SIZE{0, 0};
    return m_Parts[0].texture->GetSize();
}

// ---- loading ----

bool CTalkCgImageAnime2::_FitsDevice(CScriptReader& reader) {
    if (VideoMemory() > kGuardVideoMemory) return true;
    std::string fields[kFields];
    uint64_t bytes = 0;
    for (int parts = 0; parts < kMaxParts && reader.Read(kFields, fields);) {
        if (fields[0] != "#init") continue;
        ++parts;
        std::unique_ptr<ITexture> image = _Images().Load(fields[1], PixelFormat::A8R8G8B8, kPoolSystem, false);
        if (image == nullptr) continue;
        const SIZE size = image->GetSize();
        bytes += static_cast<uint64_t>(size.cx) * static_cast<uint64_t>(size.cy) * 4u;
    }
    return bytes < kGuardBytes;
}

void CTalkCgImageAnime2::_ReadRecords(CScriptReader& reader) {
    std::string f[kFields];
    while (reader.Read(kFields, f)) {
        if (f[0] == "#init" && reader.Take("\"#init\" records", kMaxParts)) {
            m_Parts.push_back(Part{_Images().Load(f[1], PixelFormat::A8R8G8B8, kPoolManaged, false), Field(f, 2), Field(f, 3)});
        }
        if (f[0] == "#frame" && reader.Take("\"#frame\" records", kMaxFrames)) {
            m_Frames.push_back(
                Frame{Field(f, 1), Field(f, 2), Field(f, 3), Field(f, 4), Field(f, 5), Field(f, 6), Field(f, 7)});
        }
    }
}

bool CTalkCgImageAnime2::Load(const std::string& fileName, int speed, bool loop) {
    Release();
    if (!_IsEffectOn()) return false;
    CScriptReader reader;
    std::string first[kFields];
    if (!reader.Load(fileName) || !reader.Read(kFields, first) || first[0] != "#anime_text") return false;
    if (!_FitsDevice(reader)) return false;
    reader.SeekLine(1);
    _ReadRecords(reader);
    if (loop && !m_Frames.empty() && !LoopMovesOn(m_Frames)) {
        DebugLog("CTalkCgImageAnime2::Load() %s: a looping animation whose durations add up to 0",
                 fileName.c_str());
        Release();
        return false;
    }
    m_FileName = fileName;
    SetSpeed(speed);
    m_Running = true;
    m_Loop = loop;
    m_Elapsed = 0.0f;
    m_Current = 0;
    m_PassTime = PassTime(m_Frames);
    return true;
}

void CTalkCgImageAnime2::Release() {
    m_Parts.clear();
    m_Frames.clear();
}

// ---- frame ----

// One update never walks more than once over the frames, whatever the
// speed and the durations: a loop first drops the whole passes the elapsed
// time holds (they would end on the frame it stands on), so what is left ends
// inside one pass; the step limit holds the walk to that pass even where
// float rounding of large durations would not let the time run out.
void CTalkCgImageAnime2::_Advance() {
    m_Elapsed += m_Speed;
    if (m_Loop && m_PassTime > 0.0 && m_Elapsed >= m_PassTime) {
        m_Elapsed = static_cast<float>(std::fmod(static_cast<double>(m_Elapsed), m_PassTime));
    }
    const int count = static_cast<int>(m_Frames.size());
    for (int steps = 0; steps < count && m_Running && TimeOf(m_Frames[m_Current]) <= m_Elapsed; ++steps) {
        m_Elapsed -= TimeOf(m_Frames[m_Current]);
        if (++m_Current < count) continue;
        if (m_Loop) {
            m_Current = 0;
            continue;
        }
        m_Running = false;
        m_Current = count - 1;
        Release();
    }
}

void CTalkCgImageAnime2::Update() {
    if (m_Running) _Advance();
    _StepMotion();
}

void CTalkCgImageAnime2::Draw() {
    if (!IsLoaded() || m_Current < 0 || m_Current >= static_cast<int>(m_Frames.size())) return;
    const Frame& frame = m_Frames[m_Current];
    if (frame.part < 0 || frame.part >= static_cast<int>(m_Parts.size())) return;
    const Part& part = m_Parts[frame.part];
    if (part.texture == nullptr) return;
    POINT p{DataValue::Add(m_Position.x, frame.dx), DataValue::Add(m_Position.y, frame.dy)};
    if (_IsEffectOn()) p = Shaken(p, m_Offset);
    const D3DMATRIX transform = m_Placement.Transform(p);
    CDivideTexture cells;
    cells.SetTexture(part.texture.get(), part.columns, part.rows);
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(std::clamp(frame.alpha, 0, 255)) << 24) | 0xffffffu;
    const ScopedLinearFilter filter;
    switch (m_Param) {
        case CTalkCgImage::kBlendAlpha: cells.DrawCellMatrix(frame.column, frame.row, &transform, 0, 0, colour); break;
        case CTalkCgImage::kBlendAdd: cells.DrawCellMatrixAdd(frame.column, frame.row, &transform, 0, 0, colour); break;
        case CTalkCgImage::kBlendSub: cells.DrawCellMatrixSub(frame.column, frame.row, &transform, 0, 0, colour); break;
        default: break;
    }
}

}  // namespace DuruZudo
