// One slider of the script frame's settings screen: a frame picture over a
// fill picture whose width is the slider's travel, and a knob.  A value v of
// 0..maximum shows the left v x width / maximum pixels of the fill and puts
// the knob that far right of its offset.  Dragging with the decide key held
// over the fill (with a margin) sets the value under the cursor.
#pragma once

#include <string>

#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CConfigMater : public ITask {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    // The maximum of a slider whose layout gives none (or gives 0, which
    // would leave the slider without a scale).
    static constexpr int kDefaultMaximum = 100;

    explicit CConfigMater(ITexturePool* pool) : m_Pool(pool) {}
    ~CConfigMater() override { ReleasePictures(); }
    CConfigMater(const CConfigMater&) = delete;
    CConfigMater& operator=(const CConfigMater&) = delete;

    void SetFrame(const std::string& name, int x, int y);
    void SetFill(const std::string& name, int x, int y);
    void SetKnob(const std::string& name, int xOffset, int y);
    // A maximum of 0 or less counts as the default; the value is clamped
    // again.
    void SetMaximum(int maximum);
    int GetMaximum() const { return m_Maximum; }
    // Gives back the pictures held, then takes the three from the pool with
    // the colour key.  False when any of them is missing.
    bool LoadPictures();
    void ReleasePictures();

    void SetValue(int value);
    int GetValue() const { return m_Value; }
    // Whether the point lies over the fill (with a small margin on the left
    // and above); false without the fill picture.
    bool HitTest(POINT point);
    // With the key held inside the fill and a wider margin, the value under
    // the cursor.
    void SetInput(int x, int y, bool held);

    // Pixels of the fill shown at the current value (0 without the fill).
    int GetFillLength();

    void Initialize() override {}
    void Update() override {}
    void Draw() override;
    void Restore() override {}
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

private:
    struct Picture {
        std::string name;
        POINT pos{0, 0};
        ITexture* texture = nullptr;
    };
    SIZE _FillSize();

    ITexturePool* m_Pool;
    Picture m_Frame, m_Fill, m_Knob;
    int m_Maximum = kDefaultMaximum;
    int m_Value = 0;
};

}  // namespace DuruZudo
