/*
 * Runs a scene's script against the engine: the script's calls arrive as bound functions that look
 * a task up by id in a pool and act on it. Apart from Suspend, each returns 1 after pushing a
 * result or 0 for none, which the script sees as null. A loaded picture or sound is owned by its
 * pool and also stands in the task list by raw pointer; releasing takes it off that list at once,
 * but it is deleted only at the end of Update. Initialize(int) has to come before any script is
 * loaded, as it opens the machine and binds the functions.
 */
#include "engine/scriptframe/GameScript.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/Random.h"
#include "engine/base/SinTable.h"
#include "engine/base/VirtualKey.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scriptframe/ScriptKeyNames.h"
#include "platform/os/Clock.h"
#include "platform/window/WinUser.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using Math::ICounter;
using TovoGameSDK4th::Base::DataValue::Add;
using TovoGameSDK4th::Base::DataValue::Mul;

namespace {

// The pointer position given to a button that must not see the real one; it lies far outside any
// normal window.
constexpr int kFarAway = -9999;

// Left and top edges count as inside, right and bottom do not: a rect from 0 to 10 holds 0 and 9
// but not 10. Rects that touch therefore never both claim a point, and an empty rect holds none.
bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Mode 0 held, 1 went down, 2 went up; -1 for any other mode.
template <class Held, class Down, class Up>
int AskByMode(int mode, Held held, Down down, Up up) {
    // Only the query of the chosen mode is called; the other two callables stay unused.
    switch (mode) {
        case 0: return held() ? 1 : 0;
        case 1: return down() ? 1 : 0;
        case 2: return up() ? 1 : 0;
        // Kept apart from 0 so that the callers can tell a bad mode (null to the script) from an
        // honest "no" (false).
        default: return -1;
    }
}

}  // namespace

// The order matters. The machine goes first, because its functions are bound to this object; then
// the task list lets go of its raw pointers while the tasks still exist; only then do the pools
// delete them. The pools' own destructors later find empty lists.
CGameScript::~CGameScript() {
    m_Vm.Close();
    _ReleaseAllTasks();
    m_Counters.clear();
    m_Sounds.DeleteAll();
    m_Particles.DeleteAll();
    m_Buttons.DeleteAll();
    m_DivideSprites.DeleteAll();
    m_Sprites.DeleteAll();
}

// Closing first lets a second call start from a new machine. If the machine can't be opened,
// nothing is bound and the caller gets false. Tasks and counters from an earlier run are left as
// they are.
bool CGameScript::Initialize(int stackSize) {
    m_Vm.Close();
    if (!m_Vm.Open(stackSize)) return false;
    _RegisterFunctions();
    return true;
}

// Reaches only the sounds that stand in the pool now. LoadSound gives a new sound its category but
// no category volume, so one loaded after this call isn't touched by it.
void CGameScript::SetCategoryVolume(int category, int volume) {
    for (auto& entry : m_Sounds.GetEntries()) {
        if (entry.task->GetCategory() == category) entry.task->SetCategoryVolume(volume);
    }
}

// The list keeps ownership. The pointer dies when the counter is released or another is created
// under the same id, so it shouldn't be held across script calls.
ICounter* CGameScript::FindCounter(int id) const {
    for (const CounterEntry& e : m_Counters) {
        if (e.id == id) return e.counter.get();
    }
    return nullptr;
}

// ---- the frame ----

POINT CGameScript::_CursorPos() const {
    // Starts at zero so that a missing mouse reads as (0, 0) rather than as garbage.
    POINT p{0, 0};
    if (m_Mouse != nullptr) m_Mouse->GetCursorPos(&p);
    return p;
}

// Without config data both sizes are 0; LoadParticleSprite hands them on to the new particle task.
int CGameScript::_WindowWidth() const { return m_Config != nullptr ? m_Config->GetWindowWidth() : 0; }
int CGameScript::_WindowHeight() const { return m_Config != nullptr ? m_Config->GetWindowHeight() : 0; }

// The earliest loaded button under the pointer is the only one that sees it.
void CGameScript::_FeedButtons() {
    // Read once, so that all the buttons of this pass are judged against the same point.
    const POINT cursor = _CursorPos();
    // The click is the press of virtual key 0, not the mouse button itself, so without a virtual
    // key object no button is ever clicked.
    const bool click = m_VirtualKey != nullptr && m_VirtualKey->IsPush(0);
    bool hit = false;
    for (auto& entry : m_Buttons.GetEntries()) {
        if (hit) {
            // Covered buttons still get input each frame, with the pointer away and no click, so
            // that they don't keep the state of an earlier frame.
            entry.task->SetInput(kFarAway, kFarAway, false);
        } else {
            entry.task->SetInput(cursor.x, cursor.y, click);
        }
        // Tested after the input is given, so the button that is hit has already had the real
        // pointer. With two overlapping buttons loaded as 1 and then 2, button 1 gets the cursor
        // and button 2 gets -9999. Reloading 1 puts it at the end of the list, and 2 then wins.
        if (InRect(entry.task->GetRect(), cursor)) hit = true;
    }
}

// Buttons are fed before the script wakes, so its button queries answer for this frame's pointer.
// Tasks are updated after the script, so they run with what it has just set. Dead tasks go last,
// when nothing in this pass uses them any more.
void CGameScript::Update() {
    _FeedButtons();
    // A script that has run to its end isn't suspended and is not woken, but its tasks go on being
    // updated.
    if (m_Vm.IsSuspended()) m_Vm.WakeUp();
    m_Tasks.Update();
    _PurgeDeadTasks();
}

// Textures are given up before the tasks are told to sleep; Wakeup takes the steps in the same
// order, so the textures are back before any task wakes.
void CGameScript::Sleep() {
    if (m_TexturePool != nullptr) m_TexturePool->ReleaseAllTexture();
    m_Tasks.Sleep();
}

void CGameScript::Wakeup() {
    if (m_TexturePool != nullptr) m_TexturePool->RestoreAllTexture();
    m_Tasks.Wakeup();
}

// ---- pools and counters ----

template <class T>
bool CGameScript::_AddTask(CGameScript_TaskPool<T>& pool, int id, std::unique_ptr<T> task) {
    // A null task is refused before anything is released, so the present holder of the id
    // survives.
    if (!task) return false;
    // Clears the id in every pool, not just in the one being filled: loading a button as 5 also
    // drops a sprite 5. The task list removes by id alone, so pictures of different kinds can't
    // share one.
    _ReleaseTask(id);
    // Ownership passes from the unique_ptr to the pool entry, which will delete the task. The task
    // list gets the same raw pointer under the same id, and that id is what later removes it.
    T* raw = task.release();
    pool.Add({id, raw, false});
    m_Tasks.AddTask(raw, id, false);
    return true;
}

// Takes the task off the list at once, so it is no longer updated or drawn, and only marks the
// pool entry. The object lives on until _PurgeDeadTasks. An id that a pool doesn't hold changes
// nothing there. Sounds must be passed with their offset already added.
void CGameScript::_ReleaseTask(int id) {
    m_Tasks.RemoveTaskById(id);
    m_Sprites.MarkDead(id);
    m_DivideSprites.MarkDead(id);
    m_Buttons.MarkDead(id);
    m_Particles.MarkDead(id);
    m_Sounds.MarkDead(id);
}

// Marks without deleting; the destructor follows it with DeleteAll on each pool.
void CGameScript::_ReleaseAllTasks() {
    m_Tasks.RemoveAllTask();
    m_Sprites.MarkAllDead();
    m_DivideSprites.MarkAllDead();
    m_Buttons.MarkAllDead();
    m_Particles.MarkAllDead();
    m_Sounds.MarkAllDead();
}

// Deletes what was marked dead. Each entry must already be off the task list, or the list would be
// left with a dangling pointer; both release methods see to that by removing from the list before
// marking.
void CGameScript::_PurgeDeadTasks() {
    m_Sprites.PurgeDead();
    m_DivideSprites.PurgeDead();
    m_Buttons.PurgeDead();
    m_Particles.PurgeDead();
    m_Sounds.PurgeDead();
}

// Dropping the old counter first keeps at most one per id, which is what lets _ReleaseCounter stop
// at the first match.
void CGameScript::_AddCounter(int id, std::unique_ptr<ICounter> counter) {
    _ReleaseCounter(id);
    m_Counters.push_back({id, std::move(counter)});
}

// Counters aren't in the task list, so they are destroyed right here and need no dead mark. An
// unknown id does nothing.
void CGameScript::_ReleaseCounter(int id) {
    auto it = std::find_if(m_Counters.begin(), m_Counters.end(), [id](const CounterEntry& e) { return e.id == id; });
    if (it != m_Counters.end()) m_Counters.erase(it);
}

// ---- general ----

int CGameScript::Suspend(CSquirrel& sq) { return sq.Suspend(); }

int CGameScript::MessageBox(CSquirrel& sq) {
    const std::string text = sq.GetString(0), caption = sq.GetString(1);
    const int mode = sq.GetInteger(2), icon = sq.GetInteger(3);
    // An unknown mode shows no box and leaves the script with null instead of a bool.
    if (mode != 0 && mode != 1) return 0;
    UINT type = mode == 0 ? MB_OK : MB_YESNO;
    // Icon values other than 1 and 2 leave the box without an icon.
    if (icon == 1) type |= MB_ICONINFORMATION;
    if (icon == 2) type |= MB_ICONERROR;
    // The call returns only when the box is answered, so the frame stands still until then.
    const int answer = MessageBoxA(m_Window, text.c_str(), caption.c_str(), type);
    // A plain OK box always reports true; a yes/no box reports true only for yes.
    sq.PushBool(mode == 0 || answer == IDYES);
    return 1;
}

// ---- loading ----

int CGameScript::LoadSprite(CSquirrel& sq) {
    auto task = std::make_unique<CGameScript_SpriteTask>(m_TexturePool);
    // Load runs first and && stops on failure, so a file that can't be loaded leaves the task
    // already under this id alone. If _AddTask isn't reached, the unique_ptr frees the new task.
    // The other loaders work the same way.
    const bool ok = task->Load(sq.GetString(1), sq.GetBool(2)) && _AddTask(m_Sprites, sq.GetInteger(0), std::move(task));
    sq.PushBool(ok);
    return 1;
}

int CGameScript::LoadDivideSprite(CSquirrel& sq) {
    auto task = std::make_unique<CGameScript_DivideSpriteTask>(m_TexturePool);
    // Arguments 3 and 4 go to Load beyond the file name and flag that a plain sprite takes.
    const bool ok = task->Load(sq.GetString(1), sq.GetBool(2), sq.GetInteger(3), sq.GetInteger(4)) &&
                    _AddTask(m_DivideSprites, sq.GetInteger(0), std::move(task));
    sq.PushBool(ok);
    return 1;
}

int CGameScript::LoadButtonSprite(CSquirrel& sq) {
    int cells[10];
    // The ten cell numbers are arguments 6 to 15, after the id and the five other Load arguments,
    // so the script passes sixteen in all.
    for (int i = 0; i < 10; ++i) cells[i] = sq.GetInteger(6 + i);
    auto task = std::make_unique<CGameScript_ButtonSpriteTask>(m_TexturePool);
    const bool ok =
        task->Load(sq.GetInteger(1), sq.GetString(2), sq.GetBool(3), sq.GetInteger(4), sq.GetInteger(5), cells) &&
        _AddTask(m_Buttons, sq.GetInteger(0), std::move(task));
    sq.PushBool(ok);
    return 1;
}

int CGameScript::LoadParticleSprite(CSquirrel& sq) {
    std::string files[CGameScript_ParticleSpriteTask::kImageCount];
    // File names are read from argument 1 on, while the integers below are read at the fixed
    // places 6, 7 and 8. If kImageCount changes, those three have to move with it; a count of 5
    // just fills places 1 to 5.
    for (int i = 0; i < CGameScript_ParticleSpriteTask::kImageCount; ++i) files[i] = sq.GetString(1 + i);
    auto task = std::make_unique<CGameScript_ParticleSpriteTask>(m_TexturePool, _WindowWidth(), _WindowHeight());
    const bool ok = task->Load(files, sq.GetInteger(6), sq.GetInteger(7), sq.GetInteger(8)) &&
                    _AddTask(m_Particles, sq.GetInteger(0), std::move(task));
    sq.PushBool(ok);
    return 1;
}

int CGameScript::LoadSound(CSquirrel& sq) {
    auto task = std::make_unique<CGameScript_SoundTask>();
    // Set before Load, so the sound already knows its category when its file is opened.
    task->SetCategory(sq.GetInteger(2));
    const bool ok =
        task->Load(sq.GetString(1)) && _AddTask(m_Sounds, SoundTaskId(sq.GetInteger(0)), std::move(task));
    sq.PushBool(ok);
    return 1;
}

// One instance with offset 0 serves all four picture kinds, so ReleaseSprite(5) also releases a
// button or particle 5. Sounds use kSoundIdOffset, and the sum saturates just as SoundTaskId does,
// so both reach the same id.
template <int Offset>
int CGameScript::_Release(CSquirrel& sq) {
    _ReleaseTask(Add(sq.GetInteger(0), Offset));
    return 0;
}

// Pool is a pointer to member fixed at compile time, so each bound name looks in one pool only: a
// button 5 does not make sprite 5 enabled. A released id reads false at once, before its task is
// deleted.
template <auto Pool>
int CGameScript::_IsEnable(CSquirrel& sq) {
    sq.PushBool((this->*Pool).Find(sq.GetInteger(0)) != nullptr);
    return 1;
}

// ---- the picture families ----

template <auto Pool>
int CGameScript::_SetPos(CSquirrel& sq) {
    // An id with no live task is silently ignored, here and in the other setters of the picture
    // families.
    if (auto* task = (this->*Pool).Find(sq.GetInteger(0))) task->SetPos(sq.GetInteger(1), sq.GetInteger(2));
    return 0;
}

// Axis 0 gives x and any other value y. A missing task reads as (0, 0), so a script that must tell
// the two apart has to ask the matching IsEnable function.
template <auto Pool, int Axis>
int CGameScript::_GetPos(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    const POINT p = task != nullptr ? task->GetPos() : POINT{0, 0};
    sq.PushInteger(Axis == 0 ? p.x : p.y);
    return 1;
}

// Takes one integer for the whole task and hands it on without clamping.
template <auto Pool>
int CGameScript::_SetBright(CSquirrel& sq) {
    if (auto* task = (this->*Pool).Find(sq.GetInteger(0))) task->SetBright(sq.GetInteger(1));
    return 0;
}

template <auto Pool>
int CGameScript::_GetBright(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    sq.PushInteger(task != nullptr ? task->GetBright() : 0);
    return 1;
}

// Two floats followed by two integers; the order in which the script passes them is the order of
// the task's own SetScale.
template <auto Pool>
int CGameScript::_SetScale(CSquirrel& sq) {
    if (auto* task = (this->*Pool).Find(sq.GetInteger(0))) {
        task->SetScale(sq.GetFloat(1), sq.GetFloat(2), sq.GetInteger(3), sq.GetInteger(4));
    }
    return 0;
}

// All five values are integers, unlike the scale factors.
template <auto Pool>
int CGameScript::_SetRotate(CSquirrel& sq) {
    if (auto* task = (this->*Pool).Find(sq.GetInteger(0))) {
        task->SetRotate(sq.GetInteger(1), sq.GetInteger(2), sq.GetInteger(3), sq.GetInteger(4), sq.GetInteger(5));
    }
    return 0;
}

// Axis 0 gives the width and 1 the height; a missing task measures 0 by 0.
template <auto Pool, int Axis>
int CGameScript::_GetSize(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    const SIZE s = task != nullptr ? task->GetSize() : SIZE{0, 0};
    sq.PushInteger(Axis == 0 ? s.cx : s.cy);
    return 1;
}

// Field picks one float of the transform at compile time, so a single body serves both scaleX and
// scaleY. A missing task gives 0, not the 1 one might expect of an unscaled picture.
template <auto Pool, float GameScriptSpriteTransform::*Field>
int CGameScript::_GetFloatField(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    sq.PushFloat(task != nullptr ? task->GetTransform().*Field : 0.0f);
    return 1;
}

// The integer twin of _GetFloatField, for the centres and the rotation angles; it is separate
// because the result must be pushed as an integer.
template <auto Pool, int GameScriptSpriteTransform::*Field>
int CGameScript::_GetIntField(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    sq.PushInteger(task != nullptr ? task->GetTransform().*Field : 0);
    return 1;
}

template <auto Pool>
int CGameScript::_SetLinear(CSquirrel& sq) {
    if (auto* task = (this->*Pool).Find(sq.GetInteger(0))) task->SetLinear(sq.GetBool(1));
    return 0;
}

// False means either that the flag is off or that there is no such task.
template <auto Pool>
int CGameScript::_IsLinear(CSquirrel& sq) {
    auto* task = (this->*Pool).Find(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->IsLinear());
    return 1;
}

int CGameScript::SetDivideSpriteNum(CSquirrel& sq) {
    // The two numbers are handed on together as one cell, and GetDivideSpriteNumX and
    // GetDivideSpriteNumY read them back one by one.
    if (auto* task = m_DivideSprites.Find(sq.GetInteger(0))) task->SetCell(sq.GetInteger(1), sq.GetInteger(2));
    return 0;
}

template <int Axis>
int CGameScript::_GetDivideSpriteNum(CSquirrel& sq) {
    auto* task = m_DivideSprites.Find(sq.GetInteger(0));
    const POINT cell = task != nullptr ? task->GetCell() : POINT{0, 0};
    sq.PushInteger(Axis == 0 ? cell.x : cell.y);
    return 1;
}

// ---- buttons ----

int CGameScript::SetButtonSpriteEnableIntersect(CSquirrel& sq) {
    // Two script names are bound to this one function, so a change here alters both.
    if (auto* task = m_Buttons.Find(sq.GetInteger(0))) task->SetEnableIntersect(sq.GetBool(1));
    return 0;
}

int CGameScript::GetButtonSpriteEnableIntersect(CSquirrel& sq) {
    auto* task = m_Buttons.Find(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->IsEnableIntersect());
    return 1;
}

// Action is a void member of the button task chosen at compile time; the script gets no result, so
// it can't see from the call whether the id existed.
template <void (CGameScript_ButtonSpriteTask::*Action)()>
int CGameScript::_ButtonAction(CSquirrel& sq) {
    if (auto* task = m_Buttons.Find(sq.GetInteger(0))) (task->*Action)();
    return 0;
}

// The null test comes first, so the query is never called through a missing button and the script
// gets false.
template <bool (CGameScript_ButtonSpriteTask::*Query)()>
int CGameScript::_ButtonQuery(CSquirrel& sq) {
    auto* task = m_Buttons.Find(sq.GetInteger(0));
    sq.PushBool(task != nullptr && (task->*Query)());
    return 1;
}

// Tests a point given by the script, not the pointer fed in by _FeedButtons, so a button covered
// by another can still answer true here.
int CGameScript::IsIntersectButtonSprite(CSquirrel& sq) {
    auto* task = m_Buttons.Find(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->IsHit(sq.GetInteger(1), sq.GetInteger(2)));
    return 1;
}

int CGameScript::SetParticleSpriteBright(CSquirrel& sq) {
    if (auto* task = m_Particles.Find(sq.GetInteger(0))) task->SetBright(sq.GetInteger(1));
    return 0;
}

// ---- sounds: script volumes 0..100 and pans -100..100, times 10 inside
// (saturating: the script may pass anything) ----

int CGameScript::PlaySound(CSquirrel& sq) {
    // FindSound adds the offset itself, so the script's plain id goes in. Adding it here as well
    // would look for the wrong task.
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->PlayEx(sq.GetInteger(1), sq.GetFloat(2)));
    return 1;
}

// Serves commands such as Stop as well as questions such as IsPlay, since both are bool members.
// False can mean a missing sound as much as a refusal or a "no".
template <bool (CGameScript_SoundTask::*Action)()>
int CGameScript::_SoundAction(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushBool(task != nullptr && (task->*Action)());
    return 1;
}

int CGameScript::FadeInSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // None of these arguments is multiplied by 10, unlike the volume and pan calls below.
    sq.PushBool(task != nullptr && task->FadeIn(sq.GetInteger(1), sq.GetInteger(2), sq.GetFloat(3)));
    return 1;
}

int CGameScript::FadeOutSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->FadeOut(sq.GetInteger(1)));
    return 1;
}

int CGameScript::FadeVolumeSound(CSquirrel& sq) {
    // Only the target is scaled: a script volume of 80 becomes 800, while the last argument passes
    // unchanged.
    if (auto* task = FindSound(sq.GetInteger(0))) task->FadeVolume(Mul(sq.GetInteger(1), 10), sq.GetInteger(2));
    return 0;
}

int CGameScript::FadePanSound(CSquirrel& sq) {
    // The sign survives the scaling, so -50 becomes -500.
    if (auto* task = FindSound(sq.GetInteger(0))) task->FadePan(Mul(sq.GetInteger(1), 10), sq.GetInteger(2));
    return 0;
}

int CGameScript::SetCurrentPosSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->SetCurrentPos(sq.GetFloat(1)));
    return 1;
}

int CGameScript::GetCurrentPosSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // Narrowed to float, the type the script machine is given here.
    sq.PushFloat(task != nullptr ? float(task->GetCurrentPos()) : 0.0f);
    return 1;
}

int CGameScript::SetVolumeSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // Mul saturates, so a huge script value ends at the limit of int instead of wrapping to the
    // other sign; what range is accepted is left to the task.
    sq.PushBool(task != nullptr && task->SetVolume(Mul(sq.GetInteger(1), 10)));
    return 1;
}

int CGameScript::GetVolumeSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // The inverse of the scaling in SetVolumeSound. Integer division drops the remainder, so an
    // inner 805, as a fade may pass through, reads as 80.
    sq.PushInteger(task != nullptr ? task->GetVolume() / 10 : 0);
    return 1;
}

int CGameScript::SetPanSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushBool(task != nullptr && task->SetPan(Mul(sq.GetInteger(1), 10)));
    return 1;
}

int CGameScript::GetPanSound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // Division truncates toward zero, so an inner -15 reads as -1 and anything from -9 to 9 as 0.
    sq.PushInteger(task != nullptr ? task->GetPan() / 10 : 0);
    return 1;
}

int CGameScript::SetFrequencySound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    // Frequency passes in and out without the factor of 10.
    sq.PushBool(task != nullptr && task->SetFrequency(sq.GetInteger(1)));
    return 1;
}

int CGameScript::GetFrequencySound(CSquirrel& sq) {
    auto* task = FindSound(sq.GetInteger(0));
    sq.PushInteger(task != nullptr ? task->GetFrequency() : 0);
    return 1;
}

// ---- input: a mode outside 0..2 gives the script null ----

int CGameScript::IsPushKey(CSquirrel& sq) {
    // The name is turned into a code once, and all three queries below ask about that code.
    const int code = VirtualKeyCodeOfName(sq.GetString(0));
    IKeyboard* k = m_Keyboard;
    // With no keyboard set, a valid mode still gives false; null is kept for a bad mode alone.
    const int answer = AskByMode(
        sq.GetInteger(1), ([&] { return k != nullptr && k->IsPress(code); }),
        ([&] { return k != nullptr && k->IsPush(code); }),
        ([&] { return k != nullptr && k->IsRelease(code); }));
    // Nothing has been pushed at this point, so returning 0 is what makes the result null.
    if (answer < 0) return 0;
    sq.PushBool(answer != 0);
    return 1;
}

template <int Button>
int CGameScript::_IsPushMouseButton(CSquirrel& sq) {
    using Query = bool (IMouse::*)();
    // Button indexes all three tables, so their order must agree: left, right, middle. For
    // instance, button 1 with mode 2 picks kUp[1], which is IsRightRelease.
    static constexpr Query kHeld[] = {&IMouse::IsLeftPress, &IMouse::IsRightPress, &IMouse::IsMiddlePress};
    static constexpr Query kDown[] = {&IMouse::IsLeftPush, &IMouse::IsRightPush, &IMouse::IsMiddlePush};
    static constexpr Query kUp[] = {&IMouse::IsLeftRelease, &IMouse::IsRightRelease, &IMouse::IsMiddleRelease};
    IMouse* m = m_Mouse;
    // Builds a callable that remembers the mouse and one query, with the null test inside. The
    // mouse isn't asked anything until AskByMode runs the callable for the chosen mode.
    auto ask = [m](Query q) { return [m, q] { return m != nullptr && (m->*q)(); }; };
    const int answer = AskByMode(sq.GetInteger(0), ask(kHeld[Button]), ask(kDown[Button]), ask(kUp[Button]));
    if (answer < 0) return 0;
    sq.PushBool(answer != 0);
    return 1;
}

template <int Axis>
int CGameScript::_GetMousePos(CSquirrel& sq) {
    // The same source that _FeedButtons uses, so the script and the buttons agree on the pointer.
    const POINT p = _CursorPos();
    sq.PushInteger(Axis == 0 ? p.x : p.y);
    return 1;
}

int CGameScript::IsPushGameKey(CSquirrel& sq) {
    // Asks the virtual key object, not the keyboard, so the two key functions can answer
    // differently for the same moment.
    const int key = GameKeyOfName(sq.GetString(0));
    CVirtualKey* v = m_VirtualKey;
    const int answer = AskByMode(sq.GetInteger(1), ([&] { return v != nullptr && v->IsPress(key); }),
                                 ([&] { return v != nullptr && v->IsPush(key); }),
                                 ([&] { return v != nullptr && v->IsRelease(key); }));
    if (answer < 0) return 0;
    sq.PushBool(answer != 0);
    return 1;
}

int CGameScript::SetGuardMouse(CSquirrel& sq) {
    // Without a mouse there is nothing to lock, and IsGuardMouse then reports false.
    if (m_Mouse != nullptr) m_Mouse->LockFrames(sq.GetInteger(0));
    return 0;
}

int CGameScript::IsGuardMouse(CSquirrel& sq) {
    sq.PushBool(m_Mouse != nullptr && m_Mouse->IsLocked());
    return 1;
}

// ---- math and counters ----

namespace {

// The static sits inside a function so that it exists from the first call on. It is returned by
// reference because the callers fill the empty pointer themselves; it stays null until SeedRandom
// or GetRandom does so.
std::unique_ptr<Math::CRandom>& ScriptRandom() {
    static std::unique_ptr<Math::CRandom> random;
    return random;
}

}  // namespace

// Replaces the generator instead of reseeding the old one, so the same seed gives the same
// sequence whatever was drawn before. As all scripts draw from it, a repeatable run also needs
// them to draw in the same order.
void CGameScript::SeedRandom(uint32_t seed) {
    ScriptRandom() = std::make_unique<Math::CRandom>();
    ScriptRandom()->Seed(seed);
}

int CGameScript::GetRandom(CSquirrel& sq) {
    std::unique_ptr<Math::CRandom>& random = ScriptRandom();
    // The clock is used only when there is no generator yet, so an earlier SeedRandom is kept.
    if (!random) {
        random = std::make_unique<Math::CRandom>();
        random->Seed(os::TickCount());
    }
    const int n = sq.GetInteger(0);
    // Zero and negative limits give 0 without drawing. The test has to precede the cast, which
    // would turn -1 into 4294967295.
    sq.PushInteger(n > 0 ? int(random->Random(uint32_t(n))) : 0);
    return 1;
}

int CGameScript::GetSin(CSquirrel& sq) {
    sq.PushFloat(Math::FloatSin(sq.GetInteger(0)));
    return 1;
}

int CGameScript::GetCos(CSquirrel& sq) {
    sq.PushFloat(Math::FloatCos(sq.GetInteger(0)));
    return 1;
}

int CGameScript::CreateCounter(CSquirrel& sq) {
    std::unique_ptr<ICounter> counter;
    // The kind picks the counter class. An unknown kind leaves the pointer null, so the script
    // gets false and any counter already under the id is kept.
    switch (sq.GetInteger(1)) {
        case 0: counter = std::make_unique<Math::CLinearCounter>(); break;
        case 1: counter = std::make_unique<Math::CQuadraticCounter>(); break;
        case 2: counter = std::make_unique<Math::CLogCounter>(); break;
        case 3: counter = std::make_unique<Math::CSinCounter>(); break;
        default: break;
    }
    // Noted before the move below, which leaves the pointer null.
    const bool ok = counter != nullptr;
    if (ok) _AddCounter(sq.GetInteger(0), std::move(counter));
    sq.PushBool(ok);
    return 1;
}

int CGameScript::ReleaseCounter(CSquirrel& sq) {
    _ReleaseCounter(sq.GetInteger(0));
    return 0;
}

int CGameScript::SetCounter(CSquirrel& sq) {
    ICounter* counter = FindCounter(sq.GetInteger(0));
    if (counter == nullptr) return 0;
    const int frames = sq.GetInteger(3);
    // Turns a number of frames into the steps between them: 60 frames, counted 0 to 59, have 59
    // steps. Negative values shrink toward zero likewise, so -60 becomes -59. The values 1, 0 and
    // -1 stay as they are, so a single frame doesn't turn into zero steps.
    const int steps = frames > 1 ? frames - 1 : frames < -1 ? frames + 1 : frames;
    counter->Set(sq.GetInteger(1), sq.GetInteger(2), steps);
    return 0;
}

int CGameScript::GetCounterValue(CSquirrel& sq) {
    ICounter* counter = FindCounter(sq.GetInteger(0));
    // The script brings the count with every call, and it must be set before the value is read.
    // Nothing in Update advances a counter, so one that is asked with the same count isn't moved
    // on by the passing frames.
    if (counter != nullptr) counter->SetCount(sq.GetInteger(1));
    sq.PushInteger(counter != nullptr ? counter->GetValue() : 0);
    return 1;
}

// ---- registration ----

void CGameScript::_RegisterFunctions() {
    using T = GameScriptSpriteTransform;
    using B = CGameScript_ButtonSpriteTask;
    using S = CGameScript_SoundTask;
    using Function = int (CGameScript::*)(CSquirrel&);
    // Pairs a script name with a member function; all the functions share one signature, so a
    // single table can hold them.
    struct Binding {
        const char* name;
        Function function;
    };
    // Naming a template here is also what instantiates it. The table holds 127 rows for 126
    // different names, the number in kFunctionCount, so adding a name means raising that constant
    // too. It is static and holds no object, so all scripts share it.
    static const Binding kBindings[] = {
        {"Suspend", &CGameScript::Suspend},
        {"MessageBox", &CGameScript::MessageBox},
        // sprites
        {"LoadSprite", &CGameScript::LoadSprite},
        {"ReleaseSprite", &CGameScript::_Release<0>},
        {"IsEnableSprite", &CGameScript::_IsEnable<&CGameScript::m_Sprites>},
        {"SetSpriteLinear", &CGameScript::_SetLinear<&CGameScript::m_Sprites>},
        {"SetSpritePos", &CGameScript::_SetPos<&CGameScript::m_Sprites>},
        {"SetSpriteBright", &CGameScript::_SetBright<&CGameScript::m_Sprites>},
        {"SetSpriteScale", &CGameScript::_SetScale<&CGameScript::m_Sprites>},
        {"SetSpriteRotate", &CGameScript::_SetRotate<&CGameScript::m_Sprites>},
        {"IsSpriteLinear", &CGameScript::_IsLinear<&CGameScript::m_Sprites>},
        {"GetSpriteWidth", &CGameScript::_GetSize<&CGameScript::m_Sprites, 0>},
        {"GetSpriteHeight", &CGameScript::_GetSize<&CGameScript::m_Sprites, 1>},
        {"GetSpritePosX", &CGameScript::_GetPos<&CGameScript::m_Sprites, 0>},
        {"GetSpritePosY", &CGameScript::_GetPos<&CGameScript::m_Sprites, 1>},
        {"GetSpriteBright", &CGameScript::_GetBright<&CGameScript::m_Sprites>},
        {"GetSpriteScaleX", &CGameScript::_GetFloatField<&CGameScript::m_Sprites, &T::scaleX>},
        {"GetSpriteScaleY", &CGameScript::_GetFloatField<&CGameScript::m_Sprites, &T::scaleY>},
        {"GetSpriteScaleCenterX", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::scaleCenterX>},
        {"GetSpriteScaleCenterY", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::scaleCenterY>},
        {"GetSpriteRotateX", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::rotateX>},
        {"GetSpriteRotateY", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::rotateY>},
        {"GetSpriteRotateZ", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::rotateZ>},
        {"GetSpriteRotateCenterX", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::rotateCenterX>},
        {"GetSpriteRotateCenterY", &CGameScript::_GetIntField<&CGameScript::m_Sprites, &T::rotateCenterY>},
        // divided sprites
        {"LoadDivideSprite", &CGameScript::LoadDivideSprite},
        {"ReleaseDivideSprite", &CGameScript::_Release<0>},
        {"IsEnableDivideSprite", &CGameScript::_IsEnable<&CGameScript::m_DivideSprites>},
        {"SetDivideSpriteNum", &CGameScript::SetDivideSpriteNum},
        {"SetDivideSpriteLinear", &CGameScript::_SetLinear<&CGameScript::m_DivideSprites>},
        {"SetDivideSpritePos", &CGameScript::_SetPos<&CGameScript::m_DivideSprites>},
        {"SetDivideSpriteBright", &CGameScript::_SetBright<&CGameScript::m_DivideSprites>},
        {"SetDivideSpriteScale", &CGameScript::_SetScale<&CGameScript::m_DivideSprites>},
        {"SetDivideSpriteRotate", &CGameScript::_SetRotate<&CGameScript::m_DivideSprites>},
        {"GetDivideSpriteNumX", &CGameScript::_GetDivideSpriteNum<0>},
        {"GetDivideSpriteNumY", &CGameScript::_GetDivideSpriteNum<1>},
        {"IsDivideSpriteLinear", &CGameScript::_IsLinear<&CGameScript::m_DivideSprites>},
        {"GetDivideSpriteWidth", &CGameScript::_GetSize<&CGameScript::m_DivideSprites, 0>},
        {"GetDivideSpriteHeight", &CGameScript::_GetSize<&CGameScript::m_DivideSprites, 1>},
        {"GetDivideSpritePosX", &CGameScript::_GetPos<&CGameScript::m_DivideSprites, 0>},
        {"GetDivideSpritePosY", &CGameScript::_GetPos<&CGameScript::m_DivideSprites, 1>},
        {"GetDivideSpriteBright", &CGameScript::_GetBright<&CGameScript::m_DivideSprites>},
        {"GetDivideSpriteScaleX", &CGameScript::_GetFloatField<&CGameScript::m_DivideSprites, &T::scaleX>},
        {"GetDivideSpriteScaleY", &CGameScript::_GetFloatField<&CGameScript::m_DivideSprites, &T::scaleY>},
        {"GetDivideSpriteScaleCenterX", &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::scaleCenterX>},
        {"GetDivideSpriteScaleCenterY", &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::scaleCenterY>},
        {"GetDivideSpriteRotateX", &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::rotateX>},
        {"GetDivideSpriteRotateY", &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::rotateY>},
        {"GetDivideSpriteRotateZ", &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::rotateZ>},
        {"GetDivideSpriteRotateCenterX",
         &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::rotateCenterX>},
        {"GetDivideSpriteRotateCenterY",
         &CGameScript::_GetIntField<&CGameScript::m_DivideSprites, &T::rotateCenterY>},
        // buttons
        {"LoadButtonSprite", &CGameScript::LoadButtonSprite},
        {"ReleaseButtonSprite", &CGameScript::_Release<0>},
        {"IsEnableButtonSprite", &CGameScript::_IsEnable<&CGameScript::m_Buttons>},
        {"SetButtonSpriteEnableIntersect", &CGameScript::SetButtonSpriteEnableIntersect},
        {"SetButtonSpriteEnableIntersectModeAlpha", &CGameScript::SetButtonSpriteEnableIntersect},
        {"GetButtonSpriteEnableIntersect", &CGameScript::GetButtonSpriteEnableIntersect},
        {"PushDownButtonSprite", &CGameScript::_ButtonAction<&B::PushDown>},
        {"PushUpButtonSprite", &CGameScript::_ButtonAction<&B::PushUp>},
        {"DisableButtonSprite", &CGameScript::_ButtonAction<&B::Disable>},
        {"IsIntersectButtonSprite", &CGameScript::IsIntersectButtonSprite},
        {"IsIntersectMouseButtonSprite", &CGameScript::_ButtonQuery<&B::IsOver>},
        {"IsIntersectMouseButtonSpriteFirst", &CGameScript::_ButtonQuery<&B::IsEntered>},
        {"IsPushButtonSprite", &CGameScript::_ButtonQuery<&B::IsDown>},
        {"IsPushDownButtonSprite", &CGameScript::_ButtonQuery<&B::IsPressed>},
        {"IsPushUpButtonSprite", &CGameScript::_ButtonQuery<&B::IsReleased>},
        {"IsDisableButtonSprite", &CGameScript::_ButtonQuery<&B::IsDisable>},
        {"SetButtonSpritePos", &CGameScript::_SetPos<&CGameScript::m_Buttons>},
        {"SetButtonSpriteBright", &CGameScript::_SetBright<&CGameScript::m_Buttons>},
        {"SetButtonSpriteScale", &CGameScript::_SetScale<&CGameScript::m_Buttons>},
        {"SetButtonSpriteRotate", &CGameScript::_SetRotate<&CGameScript::m_Buttons>},
        {"GetButtonSpriteWidth", &CGameScript::_GetSize<&CGameScript::m_Buttons, 0>},
        {"GetButtonSpriteHeight", &CGameScript::_GetSize<&CGameScript::m_Buttons, 1>},
        {"GetButtonSpritePosX", &CGameScript::_GetPos<&CGameScript::m_Buttons, 0>},
        {"GetButtonSpritePosY", &CGameScript::_GetPos<&CGameScript::m_Buttons, 1>},
        {"GetButtonSpriteBright", &CGameScript::_GetBright<&CGameScript::m_Buttons>},
        {"GetButtonSpriteScaleX", &CGameScript::_GetFloatField<&CGameScript::m_Buttons, &T::scaleX>},
        {"GetButtonSpriteScaleY", &CGameScript::_GetFloatField<&CGameScript::m_Buttons, &T::scaleY>},
        {"GetButtonSpriteScaleCenterX", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::scaleCenterX>},
        {"GetButtonSpriteScaleCenterY", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::scaleCenterY>},
        {"GetButtonSpriteRotateX", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::rotateX>},
        {"GetButtonSpriteRotateY", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::rotateY>},
        {"GetButtonSpriteRotateZ", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::rotateZ>},
        {"GetButtonSpriteRotateCenterX", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::rotateCenterX>},
        {"GetButtonSpriteRotateCenterY", &CGameScript::_GetIntField<&CGameScript::m_Buttons, &T::rotateCenterY>},
        // particles
        {"LoadParticleSprite", &CGameScript::LoadParticleSprite},
        {"ReleaseParticleSprite", &CGameScript::_Release<0>},
        {"IsEnableParticleSprite", &CGameScript::_IsEnable<&CGameScript::m_Particles>},
        {"SetParticleSpriteBright", &CGameScript::SetParticleSpriteBright},
        {"SetParticleSpriteBright", &CGameScript::SetParticleSpriteBright},
        // sounds
        {"LoadSound", &CGameScript::LoadSound},
        {"ReleaseSound", &CGameScript::_Release<kSoundIdOffset>},
        {"PlaySound", &CGameScript::PlaySound},
        {"StopSound", &CGameScript::_SoundAction<&S::Stop>},
        {"PauseSound", &CGameScript::_SoundAction<&S::Pause>},
        {"ReplaySound", &CGameScript::_SoundAction<&S::Replay>},
        {"FadeInSound", &CGameScript::FadeInSound},
        {"FadeOutSound", &CGameScript::FadeOutSound},
        {"FadeVolumeSound", &CGameScript::FadeVolumeSound},
        {"FadePanSound", &CGameScript::FadePanSound},
        {"SetCurrentPosSound", &CGameScript::SetCurrentPosSound},
        {"GetCurrentPosSound", &CGameScript::GetCurrentPosSound},
        {"SetVolumeSound", &CGameScript::SetVolumeSound},
        {"GetVolumeSound", &CGameScript::GetVolumeSound},
        {"SetPanSound", &CGameScript::SetPanSound},
        {"GetPanSound", &CGameScript::GetPanSound},
        {"SetFrequencySound", &CGameScript::SetFrequencySound},
        {"GetFrequencySound", &CGameScript::GetFrequencySound},
        {"IsPlaySound", &CGameScript::_SoundAction<&S::IsPlay>},
        {"IsPauseSound", &CGameScript::_SoundAction<&S::IsPause>},
        {"IsLoopSound", &CGameScript::_SoundAction<&S::IsLoop>},
        // input
        {"IsPushKey", &CGameScript::IsPushKey},
        {"IsPushLButton", &CGameScript::_IsPushMouseButton<0>},
        {"IsPushRButton", &CGameScript::_IsPushMouseButton<1>},
        {"IsPushMButton", &CGameScript::_IsPushMouseButton<2>},
        {"GetMousePosX", &CGameScript::_GetMousePos<0>},
        {"GetMousePosY", &CGameScript::_GetMousePos<1>},
        {"IsPushGameKey", &CGameScript::IsPushGameKey},
        {"SetGuardMouse", &CGameScript::SetGuardMouse},
        {"IsGuardMouse", &CGameScript::IsGuardMouse},
        // math and counters
        {"GetRandom", &CGameScript::GetRandom},
        {"GetSin", &CGameScript::GetSin},
        {"GetCos", &CGameScript::GetCos},
        {"CreateCounter", &CGameScript::CreateCounter},
        {"ReleaseCounter", &CGameScript::ReleaseCounter},
        {"SetCounter", &CGameScript::SetCounter},
        {"GetCounterValue", &CGameScript::GetCounterValue},
    };
    // Each function is bound together with this object's address, so the object must stay where it
    // is while the machine is open.
    for (const Binding& b : kBindings) m_Vm.RegisterFunction<CGameScript>(b.name, b.function, this);
}

}  // namespace DuruZudo
