/*
 * Runs a scene script by handing the frame's devices, config, textures and window to a script
 * object, then loading a file and calling one function in it. SetScript must come before
 * Initialize, which reads the stored names. From then until Finalize the scene observes the config
 * and passes volume changes on to the script.
 */
#include "engine/scriptframe/ExecuteScriptScene.h"

#include "engine/base/AppBase.h"
#include "engine/base/DataValue.h"
#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/graphics/Direct3DDrawFrame.h"

namespace DuruZudo {

void CExecuteScriptScene::SetScript(const std::string& file, const std::string& function) {
    m_File = file;
    m_Function = function;
}

void CExecuteScriptScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    m_Script.SetKeyboard(frame->GetKeyboard());
    m_Script.SetMouse(frame->GetMouse());
    m_Script.SetVirtualKey(frame->GetVirtualKey());
    m_Script.SetConfigData(frame->GetConfigData());
    m_Script.SetTexturePool(frame->GetTexturePool());
    if (frame->GetApp() != nullptr) m_Script.SetWindow(frame->GetApp()->GetHWnd());
    m_Script.Initialize(kStackSize);
    // The functions are registered before the script is loaded and called, so they are there when
    // its code runs.
    frame->RegisterFunctions(&m_Script);
    m_Script.LoadScript(m_File);
    m_Script.CallFunction(m_Function);
    frame->AddConfigObserver(this);
}

void CExecuteScriptScene::Draw() {
    // Opaque black first, so nothing of an earlier picture stays where the script draws nothing.
    if (Get() != nullptr && Get()->GetDrawFrame() != nullptr) Get()->GetDrawFrame()->Clear(0xff000000);
    m_Script.Draw();
}

void CExecuteScriptScene::Finalize() {
    m_Script.Close();
    if (Get() != nullptr) Get()->RemoveConfigObserver(this);
}

void CExecuteScriptScene::OnUpdateConfig(CConfigData* config) {
    if (config == nullptr) return;
    // Music, effects and voice volumes A[8..10], which a script may set to
    // anything: the products saturate.
    for (int category = 0; category < 3; ++category) {
        // With A[9] = 80, category 1 gets the volume 800.
        m_Script.SetCategoryVolume(category, TovoGameSDK4th::Base::DataValue::Mul(config->GetConfigData(8 + category), 10));
    }
}

}  // namespace DuruZudo
