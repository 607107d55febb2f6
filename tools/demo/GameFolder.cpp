/*
 * Collects finished files in a map from path to bytes, where the first file to claim a path keeps
 * it, and encodes canvases into picture files that enter through the same check.
 */
#include "tools/demo/GameFolder.h"

#include "tools/demo/BmpWriter.h"

namespace demo {

bool GameFolder::Add(const std::string& path, std::string bytes) {
    if (path.empty()) return false;
    return m_Files.emplace(path, std::move(bytes)).second;
}

bool GameFolder::Merge(GameFolder&& other) {
    bool ok = true;
    // Add comes before "&& ok" so that files after a clash are still taken.
    for (auto& [path, bytes] : other.m_Files) ok = Add(path, std::move(bytes)) && ok;
    other.m_Files.clear();
    return ok;
}

bool AddPicture(GameFolder& folder, const std::string& base, const Canvas& canvas, Depth depth,
                Plane plane) {
    const std::string bmp = depth == Depth::Palette8 ? EncodeBmp8(canvas) : EncodeBmp24(canvas);
    if (!folder.Add(base + ".bmp", bmp)) return false;
    return plane == Plane::None || folder.Add(base + ".alp", EncodeAlphaPlane(canvas));
}

}  // namespace demo
