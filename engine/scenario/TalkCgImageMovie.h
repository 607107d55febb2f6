// A movie played into a texture over the whole canvas (request kind 13).  A
// movie of 800 x 600 is drawn as it is, any other size scaled by 1.25 (a
// 640 x 480 movie so fills the canvas).  The movie pauses while the window
// is minimised or inactive and plays on when it is active again.
#pragma once

#include <string>

#include "engine/base/WinMsgHook.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/sound/MovieTexture.h"

namespace DuruZudo {

class CTalkCgImageMovie : public CTalkCgImageEffect, public TovoGameSDK4th::Base::AppFrame::IWinMsgHook {
public:
    // Hooks itself into the calling thread's application.
    CTalkCgImageMovie();
    ~CTalkCgImageMovie() override;

    void Draw() override;
    int GetKind() override { return 13; }

    // Opens and plays the file at the movie volume (system value A[9]);
    // true whatever happens (a movie that does not open draws nothing).
    bool Load(const std::string& fileName);

    // Pause on minimise and deactivation, play on activation; never consumes.
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    TovoGameSDK4th::Base::Multimedia::CMovieTexture& GetMovie() { return m_Movie; }

private:
    TovoGameSDK4th::Base::Multimedia::CMovieTexture m_Movie;
};

}  // namespace DuruZudo
