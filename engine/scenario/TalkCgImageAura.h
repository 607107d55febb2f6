// A plain picture with a flickering flame-like aura rising behind it and a
// pulsing glow outline over it (request kind 11).  Beside the image "d\n.e"
// lie the strip file "d\n.txt" and the outline image "d\n_ol.e"; a picture
// without outline has no strips either.
#pragma once

#include <string>

#include "engine/scenario/Aura.h"
#include "engine/scenario/TalkCgImage.h"

namespace DuruZudo {

class CTalkCgImageAura : public CTalkCgImage {
public:
    CTalkCgImageAura() = default;
    ~CTalkCgImageAura() override;

    void Update() override;
    void Draw() override;
    void Restore() override { m_Aura.Reload(); }

    int GetKind() override { return 4; }
    bool DrawSmall() override;
    void Release() override;

    using CTalkCgImage::Load;
    // The image from the pool, then its outline and strips (either may be
    // missing); false only when the image does not load.
    bool Load(const std::string& fileName, int colourKind);

    CAura& GetAura() { return m_Aura; }
    CAuraOutline& GetOutline() { return m_Outline; }

    // The strip file and the outline image of a picture file.
    static std::string StripFileOf(const std::string& fileName);
    static std::string OutlineFileOf(const std::string& fileName);

private:
    CAura m_Aura;
    CAuraOutline m_Outline;
};

}  // namespace DuruZudo
