// The pictures of the game's own scenes: A8R8G8B8 textures of the managed
// pool without colour key, drawn unscaled with an alpha.
#pragma once

#include <string>

#include "engine/graphics/TextureMulti.h"

using CSceneImage = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

// False (the picture stays empty and draws nothing) when the file does not load.
bool LoadSceneImage(CSceneImage& image, const std::string& file);
// White with the alpha: the diffuse colour of a picture drawn with alpha.
inline D3DCOLOR AlphaColour(int alpha) { return (static_cast<D3DCOLOR>(alpha & 0xFF) << 24) | 0xFFFFFFu; }
void DrawSceneImage(CSceneImage& image, int x, int y, int alpha = 255);
