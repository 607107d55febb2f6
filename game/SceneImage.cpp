/*
 * Loads pictures with one fixed set of options and draws them with an alpha.
 */
#include "game/SceneImage.h"

bool LoadSceneImage(CSceneImage& image, const std::string& file) { return image.Load(file, 21, 1, false); }

void DrawSceneImage(CSceneImage& image, int x, int y, int alpha) {
    image.Draw(static_cast<float>(x), static_cast<float>(y), AlphaColour(alpha));
}
