// The layer of short-lived sparks of the first slash effect: each spark is
// one of two images centred on a point, added to the screen and darkening
// over 30 draws; it lives 35 updates.
#pragma once

#include <list>

#include "engine/base/Counter.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CSparkTexture : public ITask {
public:
    struct Spark {
        bool firstImage = true;
        RECT dst{0, 0, 0, 0};
        RECT src{0, 0, 0, 0};
        TovoGameSDK4th::Base::Math::CLinearCounter brightness;
        TovoGameSDK4th::Base::Math::CLinearCounter lifetime;
        bool alive = true;
    };

    CSparkTexture() = default;
    ~CSparkTexture() override = default;

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    void SetCanvas(int width, int height) { m_Width = width, m_Height = height; }
    // "zanobj\zan006-000.bmp" and "zanobj\zan006-001.bmp".
    bool Load();
    // A spark centred on (x, y); a fresh clock-seeded draw picks its image.
    void Spawn(int x, int y);
    void SetOffset(int x, int y) { m_Offset = POINT{x, y}; }

    const std::list<Spark>& GetSparks() const { return m_Sparks; }

private:
    int m_Width = 800, m_Height = 600;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture m_Images[2];
    POINT m_Offset{0, 0};
    std::list<Spark> m_Sparks;
};

}  // namespace DuruZudo
