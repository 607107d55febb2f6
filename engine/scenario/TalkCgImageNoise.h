// Film-grain noise over the screen: a random window of a noise image,
// magnified twice, moved every few updates.  CTalkCgImageNoise (request
// kind 4) uses "sys\noise2_small.bmp" and moves every 4th update;
// CTalkCgImageNoiseEx (kind 5) takes its image from the command and moves
// every 2nd update.  The picture's position, offset and opacity play no part.
#pragma once

#include <string>

#include "engine/base/Random.h"
#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

class CTalkCgImageNoise : public CTalkCgImageEffect {
public:
    CTalkCgImageNoise();
    ~CTalkCgImageNoise() override;

    void Update() override;
    void Draw() override;

    int GetKind() override { return 5; }
    // The size given at creation, not the image's.
    SIZE GetSize() override { return SIZE{m_Width, m_Height}; }

    // "sys\noise2_small.bmp" from the texture pool.
    bool Create(int width, int height);
    virtual void Release();

    POINT GetWindow() const { return m_Window; }
    int GetCounter() const { return m_Counter; }
    // Restarts the window's random sequence (tests).
    void Seed(uint32_t seed) { m_Random.Seed(seed); }

protected:
    // The last counter value before it starts over.
    virtual int _Period() const { return 3; }
    bool _Take(const std::string& fileName, int width, int height);

private:
    ITexture* m_Texture = nullptr;
    TovoGameSDK4th::Base::Math::CRandom m_Random;
    int32_t m_Counter = 0;
    POINT m_Window{0, 0};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

class CTalkCgImageNoiseEx : public CTalkCgImageNoise {
public:
    int GetKind() override { return 6; }
    bool Create(const std::string& fileName, int width, int height) { return _Take(fileName, width, height); }

protected:
    int _Period() const override { return 1; }
};

}  // namespace DuruZudo
