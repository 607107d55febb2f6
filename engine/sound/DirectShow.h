// Movie playback per window: the window's start-up of the component
// runtime, and the registry that keeps one such object per window and
// makes the filter graphs movies are played through.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "platform/dshow/DShow.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Multimedia {

// The filter graph: on this system one movie player carries the graph's
// control, position, event and audio interfaces.
using IGraphBuilder = dshow::CMoviePlayer;

class CDirectShow {
public:
    explicit CDirectShow(HWND window);
    virtual ~CDirectShow();
    CDirectShow(const CDirectShow&) = delete;
    CDirectShow& operator=(const CDirectShow&) = delete;

    // A new, empty graph, or null.
    IGraphBuilder* CreateGraph();
    void ReleaseGraph(IGraphBuilder* graph);
    HWND GetWindow() const { return m_Window; }

private:
    HWND m_Window;
};

class CDirectShowManager {
public:
    static CDirectShowManager* GetInstance();

    CDirectShowManager() = default;
    virtual ~CDirectShowManager();
    CDirectShowManager(const CDirectShowManager&) = delete;
    CDirectShowManager& operator=(const CDirectShowManager&) = delete;

    // Makes the window's object unless it has one; true.
    bool Initialize(HWND window);
    CDirectShow* Find(HWND window);

private:
    CDirectShow* _FindLocked(HWND window);

    std::vector<CDirectShow*> m_List;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Multimedia
