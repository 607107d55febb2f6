/*
 * Puts a script frame kept between inputs back to a fixed start, finishes its scenes after an
 * input, and reduces what the input left to one number. BeginFrameInput seeds the random numbers
 * through FixSeeds as its last step. FrameDigest has to run before EndFrameInput, which clears the
 * scene and the scene stack the digest would otherwise cover.
 */
#include "fuzz/FrameReset.h"

#include <filesystem>
#include <string_view>

#include "engine/base/Archive.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript.h"
#include "engine/scriptframe/GameScript_ParticleSpriteTask.h"
#include "engine/tasks/SceneTaskControl.h"
#include "fuzz/FuzzSupport.h"

namespace gloam::fuzz {

namespace {

using namespace DuruZudo;

constexpr uint32_t kSeed = 1;
// Year, month, day, hour, minute and second of a save.
constexpr int kSaveStampValues = 6;

// The back buffer's pixels.
uint64_t ScreenDigest(CGameFrameWithScript& frame, uint64_t into) {
    // A frame without a draw frame, device or back buffer adds nothing: the digest comes back as
    // it was given.
    auto* draw = frame.GetDrawFrame();
    auto* device = draw != nullptr ? draw->GetDevice() : nullptr;
    IDirect3DSurface8* back = device != nullptr ? device->GetBackBuffer() : nullptr;
    if (back == nullptr) return into;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (back->GetDesc(&desc) == D3D_OK && back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        const auto* bits = static_cast<const char*>(locked.pBits);
        // Rows are stepped by Pitch but only Width * 4 bytes of each are digested, so padding
        // cannot change the result: a row 200 pixels wide gives 800 bytes whatever its pitch.
        for (UINT y = 0; y < desc.Height; ++y) into = Digest(std::string_view(bits + y * locked.Pitch, desc.Width * 4), into);
        back->UnlockRect();
    }
    back->Release();
    return into;
}

}  // namespace

void FixSeeds() {
    // Made on the first call only and never deleted, so its destructor does not run; the two seeds
    // below are set again on every call.
    static const ScopedEffectSeed& effects = *new ScopedEffectSeed(kSeed);
    (void)effects;
    CGameScript::SeedRandom(kSeed);
    CGameScript_ParticleSpriteTask::SeedRandom(kSeed);
}

void BeginFrameInput(CGameFrameWithScript& frame) {
    std::error_code ignored;
    // Has to come before the settings are loaded, or they would be read from what the last input
    // saved.
    std::filesystem::remove_all(Workspace() + "/user", ignored);
    // No saved file: the settings and read marks of a first run.
    frame.GetConfigData()->Load();
    for (CTalkManager* talk : {frame.GetTalkManager(), frame.GetPlayViewTalkManager()}) {
        if (talk == nullptr) continue;
        talk->Reset();
        talk->SetSkipMode(false);
        talk->SetAutoMode(false);
    }
    frame.GetGameData()->Clear();
    // Follows Clear, so that the window is worked out from the emptied game state.
    frame._UpdatePhaseWindow();
    FixSeeds();
}

void EndFrameInput(CGameFrameWithScript& frame) {
    CSceneTaskControl* control = frame.GetSceneTaskControl();
    // Older commands go first, so that the Update below carries out the clear and not a move the
    // input had queued.
    control->ClearCommand();
    control->GetTaskControl()->ReleaseAllTask();
    SceneCommand clear;
    clear.kind = SceneCommand::Clear;
    control->QueueCommand(clear);
    control->Update();
    frame.ClearSceneStack();
}

uint64_t FrameDigest(CGameFrameWithScript& frame) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    // A save stamps the wall clock's date and time into the first values of
    // the game state: they are left out, the rest is the input's doing.
    CGameData game(*frame.GetGameData());
    // Done on the copy: the frame's own game state keeps its stamp.
    for (int value = 0; value < kSaveStampValues; ++value) game.SetLocalSystemData(value, 0);
    game.Serialize(archive);
    frame.GetConfigData()->Serialize(archive);
    for (CTalkManager* talk : {frame.GetTalkManager(), frame.GetPlayViewTalkManager()}) {
        if (talk == nullptr) continue;
        TalkManagerData data = talk->GetData();
        data.Serialize(archive);
    }
    CSceneTaskControl* control = frame.GetSceneTaskControl();
    // -1 stands for no scene, so an empty control still adds a value to the digest.
    int32_t scene = control->IsEmpty() ? -1 : control->GetSceneId();
    archive.Serialize(scene);
    const std::vector<uint8_t>& bytes = archive.GetBuffer();
    return ScreenDigest(frame, Digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

}  // namespace gloam::fuzz
