/*
 * Runs scenario commands one at a time and, at a Wait or a message, looks ahead to queue the
 * pictures and sounds of the next page. A command id is looked up in a process-wide table, the
 * shared translator found there is pointed at the factory's talk manager, and Translate runs the
 * prelude before _Run. The prelude first reports and marks the command, then follows the records
 * from serial to serial, handing each to PreloadOne until one ends the page. The helpers at the
 * end turn names and record fields into file names, slots and settings.
 */
#include "engine/scenario/TalkTranslator.h"

#include <mutex>
#include <optional>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/FilePool.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/scenario/TalkManager.h"

namespace DuruZudo {

namespace {

// Preloading runs only on devices with more texture memory than this.
constexpr uint32_t kPreloadVideoMemory = 0x5000000;

// Command ids the prelude and the walk know.
enum : int {
    kWait = 2,
    kShowMsg = 5,
    kUpdateCg = 9,
    kLoadBg = 10,
    kLoadCg = 11,
    kLoadSc = 13,
    kLoadSprite = 15,
    kLoadSpriteAnime = 16,
    kPlayBgm = 30,
    kPlaySe = 35,
    kPlayVoice = 41,
    kBeginNoise = 51,
    kZangeki = 71,
    kBeginSand = 82,
    kBeginRain = 84,
    kBeginRainEx = 86,
    kLoadSpriteAura = 88,
    kLoadScrollX = 90,
    kLoadScrollY = 91,
    kBeginNoise2 = 94,
    kBeginParticle1 = 95,
    kLoadAnime2 = 97,
};

// Empty until the first prelude asks, so that "not read yet" differs from a key that was read as
// 0. Reading and resetting both hold g_DebugModeLock.
std::optional<bool> g_DebugMode;
std::mutex g_DebugModeLock;

bool HasEnoughVideoMemory() {
    using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
    const auto* caps = CD3DDeviceReference::GetDeviceCaps();
    // Without device caps the answer is no. The comparison is strict, so exactly 0x5000000 does
    // not preload.
    return caps != nullptr && caps->GetTotalVideoMemory() > kPreloadVideoMemory;
}

// The scene-layer pair of LoadSc's p0, or false for another layer.
bool SceneLayerPair(int layer, int* first) {
    static constexpr int kFirst[] = {200, 400, 300};
    // The range check has to come before the table is indexed; on false *first stays as it was.
    // Layer 1 gives 400, so the caller preloads ids 400 and 401.
    if (layer < 0 || layer > 2) return false;
    *first = kFirst[layer];
    return true;
}

// Queues what the record C will need; false when C ends the page.
bool PreloadOne(const ScriptCommand& c, CTalkManager& talk, bool* ruleQueued) {
    CTalkCgImageManager& pictures = *talk.GetImageManager();
    CTalkSoundManager& sounds = *talk.GetSoundManager();
    const int* p = c.param;
    const int w = talk.GetScreenWidth(), h = talk.GetScreenHeight();
    // Sprite commands pass p[4] on as a flag, so only 0 and 1 are accepted; with another value the
    // record queues nothing and the walk goes on.
    const bool sprite = p[4] == 0 || p[4] == 1;
    switch (c.id) {
        case kWait:
        case kShowMsg:
            return false;
        case kUpdateCg:
            // Only the first non-empty name of a walk is requested. The flag belongs to the
            // caller, so it lasts over the records of one walk and starts afresh with the next.
            if (!*ruleQueued && !c.str[0].empty()) {
                TovoGameSDK4th::Base::File::CFilePool::GetInstance()->Request(c.str[0]);
                *ruleQueued = true;
            }
            break;
        case kLoadBg:
        case kLoadCg: pictures.PreloadImage(CTalkManager::kBackgroundId, false, c.str[0]); break;
        case kLoadSc: {
            int first = 0;
            if (!SceneLayerPair(p[0], &first)) break;
            pictures.PreloadImage(first, false, c.str[0]);
            pictures.PreloadImage(first + 1, false, c.str[0]);
            break;
        }
        case kLoadSprite:
            if (sprite) pictures.PreloadImage(p[3], p[4] != 0, c.str[0]);
            break;
        case kLoadSpriteAnime:
            if (sprite) pictures.PreloadAnime(p[3], p[4] != 0, c.str[0], p[7], p[8], p[9] != 0);
            break;
        case kPlayBgm: sounds.Preload(CTalkSoundManager::kMusic, p[0], c.str[0]); break;
        case kPlaySe: sounds.Preload(CTalkSoundManager::kEffects, p[0], c.str[0]); break;
        case kPlayVoice: sounds.Preload(CTalkSoundManager::kVoice, VoiceSlot(p[0]), c.str[0]); break;
        case kBeginNoise: pictures.PreloadNoise(10000, false, w, h); break;
        case kZangeki: pictures.PreloadZangeki(CTalkManager::kSlashId, false, p[0], p[1], p[4]); break;
        // Here and in the two rain cases p[1] is passed ahead of p[0]; keep that order when
        // editing.
        case kBeginSand: pictures.PreloadSand(9998, false, p[1], p[0], p[2], p[3] != 0); break;
        case kBeginRain: pictures.PreloadRain(9997, false, p[1], p[0], p[2], p[3] != 0); break;
        case kBeginRainEx: pictures.PreloadRainEx(9996, false, p[1], p[0], p[2], p[3], p[4], p[5] != 0); break;
        case kLoadSpriteAura:
            if (sprite) pictures.PreloadAura(p[3], p[4] != 0, c.str[0], p[7]);
            break;
        // p[3] counts thousandths: 1500 becomes 1.5. The float divisor keeps the fraction that an
        // integer division would drop.
        case kLoadScrollX: pictures.PreloadScrollX(p[0], false, c.str[0], p[3] / 1000.0f); break;
        case kLoadScrollY: pictures.PreloadScrollY(p[0], false, c.str[0], p[3] / 1000.0f); break;
        case kBeginNoise2: pictures.PreloadNoiseEx(10000, false, c.str[0], w, h); break;
        case kBeginParticle1: pictures.PreloadParticle(p[0], false, p[1], MakeParticleInfo(c)); break;
        case kLoadAnime2:
            if (!talk.IsSkipping()) pictures.PreloadAnime2(p[3], false, c.str[0], p[8], p[11] != 0);
            break;
        default: break;
    }
    return true;
}

}  // namespace

// ---- translators, factory, creator ----

int CTalkTranslatorBase::Translate(ScriptCommand* command) {
    CTalkManager* talk = Get();
    // The prelude may come before the null check because it makes the same check itself. A missing
    // command or manager then ends in kTranslateContinue without reaching _Run.
    CommandPrelude(command, talk);
    if (command == nullptr || talk == nullptr) return kTranslateContinue;
    return _Run(*command, *talk);
}

IScriptTranslator* CTalkTranslatorFactory::Create(int commandId) {
    CTalkTranslatorBase* translator = CTalkTranslatorCreator::GetInstance()->Get(commandId);
    // The instance is shared, so this replaces the manager left by an earlier Create for the same
    // slot. The translator has to run before another factory hands it out for a different manager.
    // The table keeps ownership.
    if (translator != nullptr) translator->Set(Get());
    return translator;
}

CTalkTranslatorCreator* CTalkTranslatorCreator::GetInstance() {
    // Built once on first use (the start-up of a local static is guarded),
    // destroyed at exit.
    static CTalkTranslatorCreator creator;
    return &creator;
}

CTalkTranslatorCreator::CTalkTranslatorCreator() {
    // The groups get *this and not GetInstance(): the static is still being constructed at this
    // point, and asking for it again from here would be undefined behaviour.
    RegisterMessageCommands(*this);
    RegisterPictureCommands(*this);
    RegisterSoundCommands(*this);
}

CTalkTranslatorBase* CTalkTranslatorCreator::Get(int commandId) {
    // Both -1 and 200 are redirected to slot 0, while an id in range whose slot is empty yields
    // null, which Create passes on.
    if (commandId < 0 || commandId >= kCommandCount) commandId = 0;
    return m_Table[commandId].get();
}

void CTalkTranslatorCreator::Set(int commandId, std::unique_ptr<CTalkTranslatorBase> translator) {
    // Filling a slot again destroys its former translator, so pointers handed out earlier would
    // dangle. With an id out of range the argument is simply destroyed on return.
    if (commandId >= 0 && commandId < kCommandCount) m_Table[commandId] = std::move(translator);
}

// ---- the prelude ----

bool IsPreludeDebugMode() {
    std::lock_guard lock(g_DebugModeLock);
    // The lock is held across the read, so two threads cannot both find the value empty and read
    // the key twice.
    if (!g_DebugMode) {
        g_DebugMode = TovoGameSDK4th::Base::AppFrame::GetInitializerScript().GetInt("DebugMode") != 0;
    }
    return *g_DebugMode;
}

void ForgetPreludeDebugMode() {
    std::lock_guard lock(g_DebugModeLock);
    g_DebugMode.reset();
}

void CommandPrelude(const ScriptCommand* command, CTalkManager* talk) {
    if (command == nullptr || talk == nullptr) return;
    // Reporting and marking come ahead of the checks below, which only decide about preloading.
    // Moved further down, they would be skipped in debug mode and on devices with little video
    // memory.
    CScriptToolHelper::GetInstance()->NotifySerial(command->serial);
    talk->GetConfig()->GetReadChecker()->MarkRead(talk->GetSavedScriptName(), command->serial, true);
    if (IsPreludeDebugMode() || !HasEnoughVideoMemory()) return;
    if (command->id != kWait && command->id != kShowMsg) return;
    PreloadNextPage(*command, *talk);
}

int PreloadNextPage(const ScriptCommand& command, CTalkManager& talk) {
    CScriptCommandControl& control = *talk.GetCommandControl();
    // A chain that loops back without a Wait or a message would walk for
    // ever: no page holds more records than the scenario.
    const int limit = control.GetCommandCount();
    bool ruleQueued = false;
    int looked = 0;
    // The walk ends when no record is found, at the limit, or at the record that ends the page.
    // That last record is counted too: a background, a sound and a message give 3.
    for (const ScriptCommand* c = control.FindBySerial(command.next); c != nullptr && looked < limit;
         c = control.FindBySerial(c->next)) {
        ++looked;
        if (!PreloadOne(*c, talk, &ruleQueued)) break;
    }
    return looked;
}

// ---- names and settings ----

std::string CompanionName(const std::string& file) {
    if (file.size() < 10 || file.compare(3, 3, "sc9") != 0) return file;
    std::string name = file;
    // Replacing comes before inserting, because the insertion shifts the later characters by two.
    // "cg\sc91234.bmp" becomes "cg\sc91000.bmp" and then "cg_h\sc91000.bmp".
    name.replace(7, 3, "000");
    name.insert(2, "_h");
    return name;
}

std::string NormaliseVoiceName(const std::string& voice, bool complete) {
    static const std::string kFolder = "voice\\";
    static const std::string kExtension = ".ogg";
    if (voice == kFolder + kExtension) return std::string();
    if (!complete || voice.empty()) return voice;
    std::string name = voice;
    // Both comparisons are case-sensitive and independent of each other: "a01" becomes
    // "voice\a01.ogg", "voice\a01" gains only the extension, and "a01.OGG" ends as
    // "voice\a01.OGG.ogg".
    if (name.compare(0, kFolder.size(), kFolder) != 0) name = kFolder + name;
    if (name.size() < kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
        name += kExtension;
    }
    return name;
}

int VoiceSlot(int scenarioSlot) { return TovoGameSDK4th::Base::DataValue::Add(scenarioSlot, 1); }

ParticleInitializeInfo MakeParticleInfo(const ScriptCommand& c) {
    ParticleInitializeInfo info;
    for (int i = 0; i < 5; ++i) info.textures[i] = c.str[i];
    // The two factors are stored in thousandths, 500 giving 0.5; the rate and the emitter position
    // are not scaled.
    info.speedFactor = c.param[2] / 1000.0f;
    info.wobbleFactor = c.param[7] / 1000.0f;
    info.direction = c.param[8];
    info.windowWidth = c.param[9];
    info.rate = c.param[3];
    info.emitterX = static_cast<float>(c.param[4]);
    info.emitterY = static_cast<float>(c.param[5]);
    return info;
}

}  // namespace DuruZudo
