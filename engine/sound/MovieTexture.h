// A movie played into a texture: the picture layer draws GetTexture like
// any other picture while the movie runs; its sound goes to the sound
// device with the volume and pan scales of the sound objects.
#pragma once

#include <string>

#include "engine/graphics/D3DTexture.h"
#include "engine/sound/DirectShow.h"
#include "engine/sound/TextureRenderer.h"

namespace TovoGameSDK4th::Base::Multimedia {

class CMovieTexture {
public:
    CMovieTexture();
    virtual ~CMovieTexture();
    CMovieTexture(const CMovieTexture&) = delete;
    CMovieTexture& operator=(const CMovieTexture&) = delete;

    // Builds the graph for the file; the movie stands still at its start
    // and, once run, holds its last frame at the end.
    bool Open(const std::string& name);
    void Close();
    bool Play();
    bool Pause();
    bool Stop();
    bool IsPause();
    // Hundredths of a decibel (-10000..0) and -10000..10000.
    bool SetVolume(int volume);
    bool SetPan(int pan);
    // 0..1000 and -1000..1000 through the sound objects' curves.
    bool SetVolumeEx(int volume);
    bool SetPanEx(int pan);
    // The newest complete frame; null while closed.
    Graphics::Graphics3D::CD3DTexture* GetTexture();
    // The graph while open (tests wait on its decoding thread).
    IGraphBuilder* GetGraph() const { return m_Graph; }

private:
    bool _Open(const std::string& name);

    IGraphBuilder* m_Graph = nullptr;
    // The object that made the graph, which also releases it.
    CDirectShow* m_DirectShow = nullptr;
    CTextureRenderer* m_Renderer = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Multimedia
