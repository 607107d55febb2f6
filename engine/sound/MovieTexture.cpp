/*
 * Plays a movie into a texture by joining a graph from the window's CDirectShow to a
 * CTextureRenderer. Open builds both and loads the file, the playback calls pass straight to the
 * graph, and Close takes everything down. A null m_Graph means that no movie is open, and the
 * calls then answer false or null.
 */
#include "engine/sound/MovieTexture.h"

#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/sound/SoundEx.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Multimedia {

namespace {
// The longest name the source accepts (a path buffer with its terminator).
constexpr size_t kMaxName = 259;
}  // namespace

CMovieTexture::CMovieTexture() { CDirectShowManager::GetInstance()->Initialize(AppFrame::GetCurrentHWnd()); }

CMovieTexture::~CMovieTexture() {
    Stop();
    Close();
}

// An earlier movie is closed first, even if the new one then fails to open. A duration that cannot
// be read is not an error; the stop time is then left as it was.
bool CMovieTexture::Open(const std::string& name) {
    Stop();
    Close();
    if (!_Open(name)) {
        Close();
        DebugLog("%s%s]", SJIS("CMovieTexture::Open() ムービーを開けませんでした["), name.c_str());
        return false;
    }
    double duration = 0.0;
    if (SUCCEEDED(m_Graph->GetDuration(&duration))) m_Graph->SetStopTime(duration);
    return true;
}

// May return false with a graph or renderer already made; the Close in Open clears up after it.
bool CMovieTexture::_Open(const std::string& name) {
    Close();
    m_DirectShow = CDirectShowManager::GetInstance()->Find(AppFrame::GetCurrentHWnd());
    if (m_DirectShow == nullptr) return false;
    m_Graph = m_DirectShow->CreateGraph();
    if (m_Graph == nullptr || name.size() > kMaxName) return false;
    // Starts as a failure, so the renderer counts as usable only if its constructor reports
    // success.
    HRESULT result = E_FAIL;
    m_Renderer = new CTextureRenderer(nullptr, &result);
    if (FAILED(result)) return false;
    // The renderer has to be in place before the file is opened. It stays owned by this object,
    // which deletes it in Close.
    m_Graph->SetRenderer(m_Renderer);
    return SUCCEEDED(m_Graph->Open(os::MapPath(name)));
}

void CMovieTexture::Close() {
    // m_DirectShow needs no check of its own: _Open sets it before the graph, and both are cleared
    // together.
    if (m_Graph != nullptr) {
        m_Graph->Stop();
        // Ends the decoding thread before the renderer goes.
        m_DirectShow->ReleaseGraph(m_Graph);
    }
    delete m_Renderer;
    m_Graph = nullptr;
    m_DirectShow = nullptr;
    m_Renderer = nullptr;
}

bool CMovieTexture::Play() { return m_Graph != nullptr && SUCCEEDED(m_Graph->Run()); }
bool CMovieTexture::Pause() { return m_Graph != nullptr && SUCCEEDED(m_Graph->Pause()); }
bool CMovieTexture::Stop() { return m_Graph != nullptr && SUCCEEDED(m_Graph->Stop()); }

// A failed state query counts as not paused.
bool CMovieTexture::IsPause() {
    dshow::FilterState state = dshow::State_Stopped;
    return m_Graph != nullptr && SUCCEEDED(m_Graph->GetState(1, &state)) && state == dshow::State_Paused;
}

bool CMovieTexture::SetVolume(int volume) { return m_Graph != nullptr && SUCCEEDED(m_Graph->SetVolume(volume)); }
bool CMovieTexture::SetPan(int pan) { return m_Graph != nullptr && SUCCEEDED(m_Graph->SetBalance(pan)); }
bool CMovieTexture::SetVolumeEx(int volume) { return SetVolume(Sound::VolumeExToHundredths(volume)); }
bool CMovieTexture::SetPanEx(int pan) { return SetPan(Sound::PanExToHundredths(pan)); }

// Checking the graph is enough, because after Open the graph and the renderer either both exist or
// are both null. The texture belongs to the renderer, so fetch it again after another Open.
Graphics::Graphics3D::CD3DTexture* CMovieTexture::GetTexture() {
    return m_Graph != nullptr ? m_Renderer->GetTexture() : nullptr;
}

}  // namespace TovoGameSDK4th::Base::Multimedia
