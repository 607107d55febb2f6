/*
 * Runs the script game frame as a scene: Initialize builds the frame, registers it with the
 * application, gives it devices and sounds and starts it, and the later task calls pass straight
 * on to it.
 */
#include "game/BeginScript.h"

#include "game/App.h"

CBeginScript::~CBeginScript() {
    // The application was given a bare pointer, so it is told to drop it here, before m_Frame is
    // destroyed after this body.
    if (Get() != nullptr) Get()->ClearScriptFrame(m_Frame.get());
}

void CBeginScript::Initialize() {
    CApp* app = Get();
    m_Frame = std::make_unique<DuruZudo::CGameFrameWithScript>();
    m_Frame->Initialize();
    // Without an application the frame exists but is never started.
    if (app == nullptr) return;
    app->SetScriptFrame(m_Frame.get());
    m_Frame->SetApp(app->GetApp());
    m_Frame->SetDrawFrame(app->GetDrawFrame());
    m_Frame->SetKeyboard(app->GetKeyboard());
    m_Frame->SetMouse(app->GetMouse());
    m_Frame->SetVirtualKey(app->GetVirtualKey());
    m_Frame->LoadCursorSound("sys\\004.ogg");
    m_Frame->LoadDecideSound("sys\\001.ogg");
    m_Frame->LoadCancelSound("sys\\002.ogg");
    m_Frame->SetStartScript("pg\\main.txt", "scene");
    m_Frame->Start();
}

void CBeginScript::Update() {
    if (m_Frame) m_Frame->Update();
}

void CBeginScript::Draw() {
    if (m_Frame) m_Frame->Draw();
}

void CBeginScript::Restore() {
    if (m_Frame) m_Frame->Restore();
}

void CBeginScript::Sleep() {
    if (m_Frame) m_Frame->Sleep();
}

// Back on top after a pushed scene: the frame rebuilds what that scene may
// have taken from the device.
void CBeginScript::Wakeup() {
    if (m_Frame) m_Frame->Restore();
}

void CBeginScript::DrawSnapshot() {
    if (m_Frame) m_Frame->DrawSnapshot();
}
