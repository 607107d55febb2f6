// The hover effects of a layout-driven menu's buttons: per button index a
// slot with the hover picture's name, its texture and its motion texture,
// or the index of an earlier slot whose effect it shares (two buttons whose
// hover records name the same picture at the same place show one effect).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/MotionTextureBase.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CLayoutHoverSet {
public:
    static constexpr int kShowFrames = 20;
    // Hover kinds: 0 none, 1 fade, 2 to 5 four zooms with fade.
    static constexpr int kKindCount = 6;

    CLayoutHoverSet(CTexturePool* pool, int slots);
    ~CLayoutHoverSet() { Release(); }
    CLayoutHoverSet(const CLayoutHoverSet&) = delete;
    CLayoutHoverSet& operator=(const CLayoutHoverSet&) = delete;

    int GetCount() const { return int(m_Slots.size()); }
    // Slot `index` takes the hover picture `image` (without the colour key
    // unless asked) at pos, or shares the effect of a slot that shows the
    // same picture there.  An index outside the table is ignored.
    void Set(int index, const std::string& image, POINT pos, int kind, bool colorKey = false);
    // The effect that slot `index` shows (its own or the shared one); null
    // for none.
    CMotionTextureBase* GetEffect(int index);
    int GetShare(int index) const;
    const std::string& GetName(int index) const;

    // The slot's effect shows (when it is hidden, or also while it fades
    // out with `whileHiding`); every other effect that is shown hides.
    void ShowOnly(int index, bool whileHiding = true);
    // Every effect that is shown and not hiding hides.
    void HideAll();

    void Update();
    void Draw();
    void Restore();
    void Sleep();
    void Wakeup();
    // Every effect deleted, every texture given back.
    void Release();

private:
    struct Slot {
        std::string name;
        ITexturePool::ITexture* texture = nullptr;
        std::unique_ptr<CMotionTextureBase> effect;
        int share = -1;
    };

    bool _Inside(int index) const { return index >= 0 && index < GetCount(); }
    void _Clear(Slot& slot);
    template <class F>
    void _ForEachEffect(F f);

    CTexturePool* m_Pool;
    std::vector<Slot> m_Slots;
};

}  // namespace DuruZudo
