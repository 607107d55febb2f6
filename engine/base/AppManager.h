// Which application (and frame) a thread belongs to: the owner thread of each
// application record, plus the worker threads attached to it.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::AppFrame {

class IAppBase;
class IAppFrame;
class IWinMsgHook;
class IWindow;

class CAppManager {
public:
    static CAppManager* GetInstance() { return Thread::LazySingleton<CAppManager>::GetInstance(); }

    CAppManager() = default;
    virtual ~CAppManager() = default;
    CAppManager(const CAppManager&) = delete;
    CAppManager& operator=(const CAppManager&) = delete;

    // Window handles: null means the calling thread's record.
    IAppBase* GetCurrentApp(HWND window);
    IAppFrame* GetCurrentFrame(HWND window);
    HWND GetHWnd();
    void RegisterApp(IAppBase* app, HWND window);
    void RegisterFrame(IAppFrame* frame, HWND window);
    void UnregisterApp(IAppBase* app);
    void UnregisterFrame(IAppFrame* frame);
    void AttachCurrentThread(DWORD ownerThreadId);
    void AddWinMsgHook(IWinMsgHook* hook, HWND window);
    void RemoveWinMsgHook(IWinMsgHook* hook, HWND window);
    size_t GetRecordCount();

private:
    struct Record {
        DWORD owner;
        IAppBase* app;
        IAppFrame* frame;
        std::vector<DWORD> attached;
    };
    Record* _Find(HWND window);
    Record* _FindOrAdd(HWND window);
    void _RemoveEmpty();
    IWindow* _WindowOf(HWND window);
    // Clears the field in the first record that holds the value.
    template <class T>
    void _ClearFirst(T* Record::*field, T* value);

    std::vector<Record> m_Records;
    Thread::CCriticalSection m_Lock;
};

CAppManager* GetAppManager();
HWND GetCurrentHWnd();
IAppBase* GetCurrentApp(HWND window = nullptr);
void RegisterApp(IAppBase* app, HWND window = nullptr);
void RegisterFrame(IAppFrame* frame, HWND window = nullptr);
void UnregisterApp(IAppBase* app);
void UnregisterFrame(IAppFrame* frame);
void AttachCurrentThread(DWORD ownerThreadId);
void AddWinMsgHook(IWinMsgHook* hook, HWND window = nullptr);
void RemoveWinMsgHook(IWinMsgHook* hook, HWND window = nullptr);

}  // namespace TovoGameSDK4th::Base::AppFrame
