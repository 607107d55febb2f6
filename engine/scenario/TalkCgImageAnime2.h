// A picture played from a layout-animation text (request kind 2): part
// images, each a grid of equal cells, and frames that each name one cell of
// one part with an offset, an opacity and a duration.  Every frame draws
// exactly one cell through the picture's transform.  It runs once (and
// then empties itself) or loops.
//
//   #anime_text                       the first field of the first line
//   #init  image, columns, rows       one part image
//   #frame part, column, row, x, y, alpha, duration
// At most kMaxParts "#init" and kMaxFrames "#frame" records are taken.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenario/TalkCgImageEffect.h"

namespace TovoGameSDK4th::Base::File {
class CScriptReader;
}

namespace DuruZudo {

class CTalkCgImageAnime2 : public CTalkCgImageEffect {
public:
    // Devices with this much texture memory or less refuse files whose part
    // images need kGuardBytes or more.
    static constexpr uint32_t kGuardVideoMemory = 0x2800000;
    static constexpr uint64_t kGuardBytes = 0x300000;
    // What a picture can use of its file: part images (each a texture) and
    // frames (over a minute of frames one update long); the records past
    // these are left out.
    static constexpr int kMaxParts = 32;
    static constexpr int kMaxFrames = 4096;

    struct Part {
        std::unique_ptr<ITexture> texture;  // null when its image did not load
        int32_t columns = 0;
        int32_t rows = 0;
    };
    struct Frame {
        int32_t part = 0, column = 0, row = 0, dx = 0, dy = 0, alpha = 0, duration = 0;
    };

    CTalkCgImageAnime2() = default;
    ~CTalkCgImageAnime2() override;

    // ---- ITask ----
    void Update() override;
    void Draw() override;

    // ---- ITalkCgImageTaskBase ----
    int GetKind() override { return 2; }
    void SetPosition(int x, int y) override { m_Position = POINT{x, y}; }
    void SetScale(float sx, float sy, int cx, int cy) override { m_Placement.SetScale(sx, sy, cx, cy); }
    void SetRotate(int angle, int cx, int cy) override { m_Placement.SetRotate(angle, cx, cy); }
    void SetMatrix(const D3DMATRIX* matrix) override { m_Placement.SetMatrix(matrix); }
    void SetAlpha(int alpha) override;
    void SetBlur(int strength) override;
    void SetParam(int param) override { m_Param = param; }
    void SetOffset(int x, int y) override { m_Offset = POINT{x, y}; }
    POINT GetPosition() override { return m_Position; }
    void GetScale(float* sx, float* sy, POINT* center) override { m_Placement.GetScale(sx, sy, center); }
    void GetRotate(int* angle, POINT* center) override { m_Placement.GetRotate(angle, center); }
    D3DMATRIX GetMatrix() override { return m_Placement.matrix; }
    int GetAlpha() override { return m_Alpha; }
    int GetBlur() override { return m_Blur; }
    int GetParam() override { return m_Param; }
    POINT GetOffset() override { return m_Offset; }
    SIZE GetSize() override;

    // ---- its own ----
    // Reads the file; false when refused (effects off, unreadable, wrong
    // first line, too big for a small device, or a loop that never moves on).
    virtual bool Load(const std::string& fileName, int speed, bool loop);
    virtual void Release();
    virtual bool IsLoaded() { return !m_Frames.empty(); }
    // speed / 1000 is added to the elapsed time every update.
    virtual void SetSpeed(int speed) { m_Speed = static_cast<float>(speed) / 1000.0f; }
    virtual bool IsLoop() { return m_Loop; }

    bool IsRunning() const { return m_Running; }
    int GetCurrentFrame() const { return m_Current; }
    float GetElapsed() const { return m_Elapsed; }
    const std::vector<Frame>& GetFrames() const { return m_Frames; }
    const std::vector<Part>& GetParts() const { return m_Parts; }

private:
    // Reads the records after the first line; the caller rewinds.
    bool _FitsDevice(TovoGameSDK4th::Base::File::CScriptReader& reader);
    void _ReadRecords(TovoGameSDK4th::Base::File::CScriptReader& reader);
    void _Advance();

    std::string m_FileName;
    std::vector<Part> m_Parts;
    std::vector<Frame> m_Frames;
    float m_Speed = 0.0f;
    bool m_Running = false;
    bool m_Loop = false;
    float m_Elapsed = 0.0f;
    double m_PassTime = 0.0;  // one pass over the frames
    int32_t m_Current = 0;
    POINT m_Position{0, 0};
    POINT m_Offset{0, 0};
    TalkCgPlacement m_Placement;
    int32_t m_Alpha = 255;
    int32_t m_Blur = 0;
    int32_t m_Param = 0;
};

}  // namespace DuruZudo
