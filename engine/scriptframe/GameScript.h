// The run-time of one scene script: its Squirrel machine, its own task list
// and the pools of the pictures, buttons, particles and sounds the script
// makes by id, its counters, and the script functions that drive them.  The
// script runs as a coroutine that suspends itself once a frame.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/base/Counter.h"
#include "engine/base/DataValue.h"
#include "engine/scriptframe/GameScript_ParticleSpriteTask.h"
#include "engine/scriptframe/GameScript_SoundTask.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/Squirrel.h"
#include "engine/tasks/TaskControl.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Input {
// Declared only, because this header just stores pointers to them; the .cpp includes the real
// definitions.
class IKeyboard;
class IMouse;
class CVirtualKey;
}  // namespace TovoGameSDK4th::Base::Input

namespace DuruZudo {

class CConfigData;

// Owns tasks by id and deletes them in two steps: marking hides an entry from Find at once, and
// PurgeDead frees it later. A task released in the middle of a frame therefore stays valid until
// the purge. At most one entry per id is alive, though dead ones with the same id may still stand
// before it.
template <class T>
class CGameScript_TaskPool {
public:
    // A plain record that can be copied; the pointer in it is owned by the pool, not by the copy.
    struct TaskPoolEntry {
        int id;
        T* task;
        // Goes from false to true and is not set back by the pool.
        bool dead;
    };

    CGameScript_TaskPool() = default;
    virtual ~CGameScript_TaskPool() { DeleteAll(); }
    // A copy would hold the same raw pointers, and both pools would delete them.
    CGameScript_TaskPool(const CGameScript_TaskPool&) = delete;
    CGameScript_TaskPool& operator=(const CGameScript_TaskPool&) = delete;

    // Skipping dead entries matters when an id is reloaded within a frame: the list then holds a
    // dead 5 ahead of a live 5, and the live one must be found.
    T* Find(int id) const {
        for (const TaskPoolEntry& e : m_Entries) {
            if (e.id == id && !e.dead) return e.task;
        }
        return nullptr;
    }
    // Takes over the task. The marking has to come before the push, or the new entry would be
    // marked as well.
    void Add(const TaskPoolEntry& entry) {
        MarkDead(entry.id);
        m_Entries.push_back(entry);
    }
    // Goes through the whole list instead of stopping at the first match, since an older dead
    // entry may stand before the live one.
    void MarkDead(int id) {
        for (TaskPoolEntry& e : m_Entries) {
            if (e.id == id) e.dead = true;
        }
    }
    void MarkAllDead() {
        for (TaskPoolEntry& e : m_Entries) e.dead = true;
    }
    // Deletes the marked tasks and keeps the order of the rest. The iterator is taken from erase
    // because the erased one is no longer valid.
    void PurgeDead() {
        for (auto it = m_Entries.begin(); it != m_Entries.end();) {
            if (!it->dead) {
                ++it;
                continue;
            }
            delete it->task;
            it = m_Entries.erase(it);
        }
    }
    // Frees live and dead entries alike. The list is cleared so that a second call, such as the
    // one from the destructor, deletes nothing twice.
    void DeleteAll() {
        for (TaskPoolEntry& e : m_Entries) delete e.task;
        m_Entries.clear();
    }
    // Entries come in the order they were added, and those marked dead are included until the next
    // purge.
    std::list<TaskPoolEntry>& GetEntries() { return m_Entries; }
    // Counts dead entries too, so it can exceed the number of ids that Find would answer for.
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::list<TaskPoolEntry> m_Entries;
};

// Is a task itself, so an outer list can drive it, and passes each frame event on to its own inner
// list. Set the devices and the texture pool, call Initialize(int), load the script, then call
// Update once per frame.
class CGameScript : public ITask {
public:
    // The generator of GetRandom, shared by every script; seeded from the
    // clock on first use.
    static void SeedRandom(uint32_t seed);
    // Sounds stand in the task list and their pool under the script's id
    // plus this (the sum saturating: a script's id may be any int).
    static constexpr int kSoundIdOffset = 100000;
    // Gives 100003 for 3; an id near the top of int stops at its maximum instead of wrapping to a
    // negative one.
    static int SoundTaskId(int id) { return TovoGameSDK4th::Base::DataValue::Add(id, kSoundIdOffset); }
    // Every script function the object binds (one name is bound twice).
    static constexpr int kFunctionCount = 126;

    using IKeyboard = TovoGameSDK4th::Base::Input::IKeyboard;
    using IMouse = TovoGameSDK4th::Base::Input::IMouse;
    using CVirtualKey = TovoGameSDK4th::Base::Input::CVirtualKey;

    CGameScript() = default;
    ~CGameScript() override;
    CGameScript(const CGameScript&) = delete;
    CGameScript& operator=(const CGameScript&) = delete;

    // The devices and the config are borrowed: the script object doesn't delete them, so they must
    // outlive it. Each of these four may stay null; queries then answer false or zero.
    void SetKeyboard(IKeyboard* keyboard) { m_Keyboard = keyboard; }
    void SetMouse(IMouse* mouse) { m_Mouse = mouse; }
    void SetVirtualKey(CVirtualKey* keys) { m_VirtualKey = keys; }
    void SetConfigData(CConfigData* config) { m_Config = config; }
    // Handed to each picture task when it is created, so it has to be set before the script loads
    // any; changing it later doesn't reach tasks that already exist.
    void SetTexturePool(CTexturePool* pool) { m_TexturePool = pool; }
    // The owner of the system message boxes; none by default.
    void SetWindow(HWND window) { m_Window = window; }

    // Not the ITask method of the same name: this one opens the machine and binds the functions,
    // and its result must be checked.
    bool Initialize(int stackSize);
    // Needs the machine that Initialize(int) opened, with the functions already bound.
    bool LoadScript(const std::string& fileName) { return m_Vm.DoFile(fileName); }
    bool CallFunction(const std::string& name) { return m_Vm.CallFunction(name); }
    // Ends the machine only. Pictures, sounds and counters stay until they are released or the
    // object is destroyed.
    void Close() { m_Vm.Close(); }
    void SetCategoryVolume(int category, int volume);
    CSquirrel* GetSquirrel() { return &m_Vm; }
    CTaskControl* GetTaskControl() { return &m_Tasks; }

    // Lookups for the owner and the tests.
    CGameScript_SpriteTask* FindSprite(int id) const { return m_Sprites.Find(id); }
    CGameScript_DivideSpriteTask* FindDivideSprite(int id) const { return m_DivideSprites.Find(id); }
    CGameScript_ButtonSpriteTask* FindButtonSprite(int id) const { return m_Buttons.Find(id); }
    CGameScript_ParticleSpriteTask* FindParticleSprite(int id) const { return m_Particles.Find(id); }
    // Takes the id as the script knows it and adds the offset here.
    CGameScript_SoundTask* FindSound(int id) const { return m_Sounds.Find(SoundTaskId(id)); }
    TovoGameSDK4th::Base::Math::ICounter* FindCounter(int id) const;

    // Empty because the real set-up needs a stack size; a task list that calls this one opens no
    // machine.
    void Initialize() override {}
    void Update() override;
    void Draw() override { m_Tasks.Draw(); }
    void Restore() override { m_Tasks.Restore(); }
    void Sleep() override;
    void Wakeup() override;
    // Empty as well: the clean-up is done in the destructor.
    void Finalize() override {}

private:
    // The unique_ptr makes erasing an entry free its counter at once.
    struct CounterEntry {
        int id;
        std::unique_ptr<TovoGameSDK4th::Base::Math::ICounter> counter;
    };

    // Templates are only declared here. Their bodies are in the .cpp, which is also where they are
    // used, so they can't be called from other sources.
    template <class T>
    bool _AddTask(CGameScript_TaskPool<T>& pool, int id, std::unique_ptr<T> task);
    void _ReleaseTask(int id);
    void _ReleaseAllTasks();
    void _PurgeDeadTasks();
    void _AddCounter(int id, std::unique_ptr<TovoGameSDK4th::Base::Math::ICounter> counter);
    void _ReleaseCounter(int id);
    void _FeedButtons();
    // Called by Initialize(int) each time a new machine is opened, because bindings belong to the
    // machine.
    void _RegisterFunctions();
    POINT _CursorPos() const;
    int _WindowWidth() const;
    int _WindowHeight() const;

    // ---- script functions (the names they are bound under are in the .cpp) ----
    int Suspend(CSquirrel& sq);
    int MessageBox(CSquirrel& sq);

    int LoadSprite(CSquirrel& sq);
    int LoadDivideSprite(CSquirrel& sq);
    int LoadButtonSprite(CSquirrel& sq);
    int LoadParticleSprite(CSquirrel& sq);
    int LoadSound(CSquirrel& sq);
    template <int Offset>
    int _Release(CSquirrel& sq);
    template <auto Pool>
    int _IsEnable(CSquirrel& sq);

    // Families shared by the sprite, divided-sprite and button pools.
    template <auto Pool>
    int _SetPos(CSquirrel& sq);
    template <auto Pool, int Axis>
    int _GetPos(CSquirrel& sq);
    template <auto Pool>
    int _SetBright(CSquirrel& sq);
    template <auto Pool>
    int _GetBright(CSquirrel& sq);
    template <auto Pool>
    int _SetScale(CSquirrel& sq);
    template <auto Pool>
    int _SetRotate(CSquirrel& sq);
    template <auto Pool, int Axis>
    int _GetSize(CSquirrel& sq);
    template <auto Pool, float GameScriptSpriteTransform::*Field>
    int _GetFloatField(CSquirrel& sq);
    template <auto Pool, int GameScriptSpriteTransform::*Field>
    int _GetIntField(CSquirrel& sq);
    // Bound for sprites and divided sprites only; the buttons have no script name for it.
    template <auto Pool>
    int _SetLinear(CSquirrel& sq);
    template <auto Pool>
    int _IsLinear(CSquirrel& sq);

    int SetDivideSpriteNum(CSquirrel& sq);
    template <int Axis>
    int _GetDivideSpriteNum(CSquirrel& sq);

    int SetButtonSpriteEnableIntersect(CSquirrel& sq);
    int GetButtonSpriteEnableIntersect(CSquirrel& sq);
    template <void (CGameScript_ButtonSpriteTask::*Action)()>
    int _ButtonAction(CSquirrel& sq);
    template <bool (CGameScript_ButtonSpriteTask::*Query)()>
    int _ButtonQuery(CSquirrel& sq);
    int IsIntersectButtonSprite(CSquirrel& sq);

    int SetParticleSpriteBright(CSquirrel& sq);

    int PlaySound(CSquirrel& sq);
    template <bool (CGameScript_SoundTask::*Action)()>
    int _SoundAction(CSquirrel& sq);
    int FadeInSound(CSquirrel& sq);
    int FadeOutSound(CSquirrel& sq);
    int FadeVolumeSound(CSquirrel& sq);
    int FadePanSound(CSquirrel& sq);
    int SetCurrentPosSound(CSquirrel& sq);
    int GetCurrentPosSound(CSquirrel& sq);
    int SetVolumeSound(CSquirrel& sq);
    int GetVolumeSound(CSquirrel& sq);
    int SetPanSound(CSquirrel& sq);
    int GetPanSound(CSquirrel& sq);
    int SetFrequencySound(CSquirrel& sq);
    int GetFrequencySound(CSquirrel& sq);

    int IsPushKey(CSquirrel& sq);
    template <int Button>
    int _IsPushMouseButton(CSquirrel& sq);
    template <int Axis>
    int _GetMousePos(CSquirrel& sq);
    int IsPushGameKey(CSquirrel& sq);
    int SetGuardMouse(CSquirrel& sq);
    int IsGuardMouse(CSquirrel& sq);

    int GetRandom(CSquirrel& sq);
    int GetSin(CSquirrel& sq);
    int GetCos(CSquirrel& sq);
    int CreateCounter(CSquirrel& sq);
    int ReleaseCounter(CSquirrel& sq);
    int SetCounter(CSquirrel& sq);
    int GetCounterValue(CSquirrel& sq);

    CSquirrel m_Vm;
    // Refers to the pools' tasks without owning them, so a task must leave this list before its
    // pool deletes it.
    CTaskControl m_Tasks;
    IKeyboard* m_Keyboard = nullptr;
    IMouse* m_Mouse = nullptr;
    CVirtualKey* m_VirtualKey = nullptr;
    CConfigData* m_Config = nullptr;
    CTexturePool* m_TexturePool = nullptr;
    HWND m_Window = nullptr;
    // The pools are the owners of the tasks. They are declared after m_Tasks and so destroyed
    // before it, which is why the destructor empties that list by hand.
    CGameScript_TaskPool<CGameScript_SpriteTask> m_Sprites;
    CGameScript_TaskPool<CGameScript_DivideSpriteTask> m_DivideSprites;
    CGameScript_TaskPool<CGameScript_ButtonSpriteTask> m_Buttons;
    CGameScript_TaskPool<CGameScript_ParticleSpriteTask> m_Particles;
    CGameScript_TaskPool<CGameScript_SoundTask> m_Sounds;
    std::list<CounterEntry> m_Counters;
};

}  // namespace DuruZudo
