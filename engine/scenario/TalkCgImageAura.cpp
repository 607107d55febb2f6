/*
 * Draws a picture between two extra layers, a strip aura behind it and an outline in front. Load
 * fills the picture first, then the outline, then the aura; Update passes the picture's position
 * on to both layers, and Draw paints from back to front.
 */
#include "engine/scenario/TalkCgImageAura.h"

#include "engine/base/Utility.h"
#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;

namespace {

// The folder and the name without extension, and the extension.
struct NameParts {
    std::string folder, name, extension;
};

NameParts Parts(const std::string& fileName) {
    NameParts parts;
    std::string file;
    Aux::SplitPath(fileName, &parts.folder, &file);
    Aux::SplitFileName(file, &parts.name, &parts.extension);
    return parts;
}

}  // namespace

CTalkCgImageAura::~CTalkCgImageAura() { CTalkCgImageAura::Release(); }

// The extension is dropped, so "a.png" and "a.bmp" in one folder share the strip file "a.txt",
// while their outlines stay apart.
std::string CTalkCgImageAura::StripFileOf(const std::string& fileName) {
    const NameParts p = Parts(fileName);
    return Aux::RemoveDoubleBackslash(p.folder + "\\" + p.name + ".txt");
}

std::string CTalkCgImageAura::OutlineFileOf(const std::string& fileName) {
    const NameParts p = Parts(fileName);
    return Aux::RemoveDoubleBackslash(p.folder + "\\" + p.name + "_ol." + p.extension);
}

void CTalkCgImageAura::Release() {
    m_Aura.Release();
    m_Outline.Release();
    CTalkCgImage::Release();
}

bool CTalkCgImageAura::Load(const std::string& fileName, int colourKind) {
    Release();
    if (!CTalkCgImage::Load(fileName)) return false;
    if (m_Outline.Load(ImageSourceOf(*this), OutlineFileOf(fileName))) m_Aura.Load(StripFileOf(fileName), colourKind);
    return true;
}

void CTalkCgImageAura::Update() {
    CTalkCgImage::Update();
    // Taken after the base update, so a move made later reaches the layers only at the next
    // Update.
    m_Outline.SetPosition(GetPosition());
    m_Outline.Update();
    m_Aura.SetPosition(GetPosition());
    m_Aura.ClearDrawn();
}

void CTalkCgImageAura::Draw() {
    const bool effects = _IsEffectOn();
    if (effects) m_Aura.Draw();
    CTalkCgImage::Draw();
    if (effects) m_Outline.Draw();
}

// Unlike Draw, this does not ask _IsEffectOn() before drawing the layers.
bool CTalkCgImageAura::DrawSmall() {
    m_Aura.Draw();
    CTalkCgImage::DrawSmall();
    m_Outline.Draw();
    return true;
}

}  // namespace DuruZudo
