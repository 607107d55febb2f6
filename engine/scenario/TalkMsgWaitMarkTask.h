// The click-wait mark: a strip of N cells side by side, animated at a speed
// in cells a frame, shown once a message stands whole on the screen.
#pragma once

#include <string>

#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/PoolPicture.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CTalkMsgWaitMarkTask : public ITask {
public:
    // The strip comes from `pictures` when one is given (it must outlive
    // the task).
    explicit CTalkMsgWaitMarkTask(ITexturePool* pictures = nullptr) : m_Image(pictures) {}
    ~CTalkMsgWaitMarkTask() override = default;

    void Initialize() override {}
    // Advances the cell while shown.
    void Update() override;
    // The current cell while shown.
    void Draw() override;
    void Restore() override {}
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

    // The strip and its cell count (less than 1 counts as 1); false when the
    // image does not load (nothing is drawn then).
    bool Setup(const std::string& file, int pattern, float speed);
    void SetPos(int x, int y) { m_X = x, m_Y = y; }
    void Show();
    void Hide() { m_Shown = false; }
    bool IsShow() const { return m_Shown; }
    // The cell drawn now.
    int GetCell() const { return static_cast<int>(m_Frame); }

private:
    CPoolPicture m_Image;
    CDivideTexture m_Cells;
    int m_Pattern = 1;
    float m_Speed = 0.0f;
    int m_X = 0, m_Y = 0;
    float m_Frame = 0.0f;
    bool m_Shown = false;
};

}  // namespace DuruZudo
