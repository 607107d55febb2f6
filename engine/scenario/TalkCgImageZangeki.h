// The picture that hosts one slash effect (request kind 12) over the whole
// canvas, whatever its position; the slash-wait command holds the scenario
// until IsFinished.
#pragma once

#include <memory>

#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/scenario/ZangekiBase.h"

namespace DuruZudo {

class CTalkCgImageZangeki : public CTalkCgImageEffect {
public:
    CTalkCgImageZangeki() = default;
    ~CTalkCgImageZangeki() override = default;

    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;

    int GetKind() override { return 12; }

    // A new effect of the kind (0..4) begun with the two values; false for
    // another kind.
    bool Create(int kind, int valueA, int valueB);
    // True without an effect, else once the effect has ended.
    bool IsFinished();

    CZangekiBase* GetEffect() const { return m_Effect.get(); }

private:
    std::unique_ptr<CZangekiBase> m_Effect;
};

}  // namespace DuruZudo
