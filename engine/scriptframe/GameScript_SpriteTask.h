// Pictures of scene scripts and of the layout-driven scenes: one image, one
// cell of an image cut into a grid, and a clickable button whose states are
// cells of one image.  All three share one transform: a scale about a scale
// centre, a three-axis rotation about a rotation centre (1024 steps a turn),
// then the placement; the brightness is the alpha of the draw colour.
#pragma once

#include <memory>
#include <string>

#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

constexpr uint32_t kScriptColorKey = 0xFF00FF00;

// The transform values every script picture keeps.
struct GameScriptSpriteTransform {
    int bright = 255;
    float scaleX = 1.0f, scaleY = 1.0f;
    int scaleCenterX = 0, scaleCenterY = 0;
    int rotateX = 0, rotateY = 0, rotateZ = 0;
    int rotateCenterX = 0, rotateCenterY = 0;

    void Reset(SIZE size);
    void SetBright(int value);
    // Scale, then rotation, each about its centre (relative to the top-left).
    D3DMATRIX LocalMatrix() const;
    D3DCOLOR Color(int alpha = 255) const;
};

// Scale, rotation and brightness operations shared by the three classes.
class CGameScript_SpriteBase : public ITask {
public:
    explicit CGameScript_SpriteBase(CTexturePool* pool) : m_Pool(pool) {}

    void SetBright(int bright) { m_Transform.SetBright(bright); }
    int GetBright() const { return m_Transform.bright; }
    void SetScale(float x, float y, int centerX, int centerY);
    void GetScale(float* x, float* y, int* centerX, int* centerY) const;
    void SetRotate(int x, int y, int z, int centerX, int centerY);
    void GetRotate(int* x, int* y, int* z, int* centerX, int* centerY) const;
    const GameScriptSpriteTransform& GetTransform() const { return m_Transform; }

    void Initialize() override {}
    void Update() override {}
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

protected:
    CTexturePool* m_Pool;
    GameScriptSpriteTransform m_Transform;
};

class CGameScript_SpriteTask : public CGameScript_SpriteBase {
public:
    explicit CGameScript_SpriteTask(CTexturePool* pool) : CGameScript_SpriteBase(pool) {}
    ~CGameScript_SpriteTask() override { Release(); }

    bool Load(const std::string& fileName, bool colorKey);
    void Release();
    bool IsLoaded() const { return m_Loaded; }
    void SetLinear(bool linear) { m_Linear = linear; }
    bool IsLinear() const { return m_Linear; }
    void SetPos(int x, int y) { m_Pos = POINT{x, y}; }
    POINT GetPos() const { return m_Pos; }
    SIZE GetSize();

    void Draw() override;

private:
    bool m_Loaded = false;
    ITexturePool::ITexture* m_Texture = nullptr;
    bool m_Linear = true;
    POINT m_Pos{0, 0};
};

class CGameScript_DivideSpriteTask : public CGameScript_SpriteBase {
public:
    explicit CGameScript_DivideSpriteTask(CTexturePool* pool) : CGameScript_SpriteBase(pool) {}
    ~CGameScript_DivideSpriteTask() override { Release(); }

    bool Load(const std::string& fileName, bool colorKey, int cols, int rows);
    void Release();
    bool IsLoaded() const { return m_Loaded; }
    void SetLinear(bool linear) { m_Linear = linear; }
    bool IsLinear() const { return m_Linear; }
    void SetPos(int x, int y) { m_Pos = POINT{x, y}; }
    POINT GetPos() const { return m_Pos; }
    SIZE GetSize() const;
    void SetCell(int col, int row) { m_Cell = POINT{col, row}; }
    POINT GetCell() const { return m_Cell; }
    // The parent matrix applies after the position; alpha scales the brightness.
    void DrawWithParent(const D3DMATRIX* parent, int alpha);

    void Draw() override { DrawWithParent(nullptr, 255); }

private:
    bool m_Loaded = false;
    ITexturePool::ITexture* m_Texture = nullptr;
    CDivideTexture m_Cells;
    bool m_Linear = true;
    POINT m_Pos{0, 0};
    POINT m_Cell{0, 0};
};

class CGameScript_ButtonSpriteTask : public CGameScript_SpriteBase {
public:
    static constexpr int kKindCount = 6;

    explicit CGameScript_ButtonSpriteTask(CTexturePool* pool) : CGameScript_SpriteBase(pool) {}
    ~CGameScript_ButtonSpriteTask() override { Release(); }

    // cells: column and row of the normal, over, down, down-and-over and
    // locked states.  A kind outside 0..5 loads the image without a button.
    bool Load(int kind, const std::string& fileName, bool colorKey, int cols, int rows, const int cells[10]);
    void Release();
    int GetKind() const { return m_Kind; }
    bool HasButton() const { return m_Button != nullptr; }

    void SetEnableIntersect(bool on) { m_Feed = on; }
    bool IsEnableIntersect() const { return m_Feed; }
    void SetInput(int x, int y, bool click);
    RECT GetRect();
    SIZE GetSize();
    POINT GetPos();
    void SetPos(int x, int y);
    void PushDown();
    void PushUp();
    // PushDown or PushUp.
    void SetDown(bool down) { down ? PushDown() : PushUp(); }
    void Disable();
    bool IsHit(int x, int y);
    bool IsOver();
    bool IsEntered();
    bool IsDown();
    bool IsPressed();
    bool IsReleased();
    bool IsDisable();
    // The parent matrix applies before the button's own position.
    void DrawWithParent(const D3DMATRIX* parent, int alpha);

    void Update() override;
    void Draw() override { DrawWithParent(nullptr, 255); }
    void Restore() override;

private:
    int m_Kind = 0;
    ITexturePool::ITexture* m_Texture = nullptr;
    std::unique_ptr<IButton> m_Button;
    bool m_Feed = false;
};

}  // namespace DuruZudo
