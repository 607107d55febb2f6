// A compiled scenario ("scr\S9000.txt") played by the talk manager with
// every real command translator and the real managers of the stage: the
// headless software device at 160 x 120, the sound layer mixing on the
// virtual clock, and a small game folder written once into the workspace
// with the pictures and sounds the demo's scenarios name.  Each input plays
// a bounded number of frames (update, input, a draw now and then, the clock
// a frame on), with a click whenever a message stands whole and now and
// then besides, so that messages and click waits move on.  The talk managers (the game's and
// a scene replay's) are kept from input to input, each input beginning and
// ending with a reset.  Besides libFuzzer's byte changes, the mutator
// changes the records' fields (parameters, command ids) and encodes the
// file again.
//
// The effects (noise, particles, auras) draw from one fixed seed, not from
// the clock: a field a scenario loads again in a later frame is the one
// already started.
//
// The start record's extra value A, which the player never reads, picks the
// modes of the run: bit 0 skip mode, 1 auto mode, 2 effects on, 3 the talk
// manager of a scene replay, 4 messages at once, 5 the second picture set,
// 6 a right click now and then.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/FilePool.h"
#include "engine/base/Window.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scenario/TalkSoundManager.h"
#include "engine/sound/DirectSound.h"
#include "engine/sound/SoundHost.h"
#include "engine/tasks/TexturePool.h"
#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/Settings.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/WindowOnlyApp.h"

namespace {

using namespace DuruZudo;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace G3D = TovoGameSDK4th::Base::Graphics::Graphics3D;
namespace Sound = TovoGameSDK4th::Base::Sound;

constexpr const char* kScenario = "scr\\S9000.txt";
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// A low frame rate: the scenario's waits (milliseconds) take few frames.
constexpr int kFps = 10;
constexpr int kFrames = 48;
// Every frame updates; every third one is drawn as well (drawing costs the
// most and its paths are the same from frame to frame).
constexpr int kDrawEvery = 3;

enum Mode : int {
    kSkip = 1,
    kAuto = 2,
    kEffects = 4,
    kPlayView = 8,
    kAtOnce = 16,
    kSecondSet = 32,
    kRightClicks = 64,
};

// ---- the game folder ----

gloam::testing::BmpSpec Picture(int width, int height, uint8_t shade) {
    gloam::testing::BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colour = [shade](int x, int y) {
        return gloam::testing::Bgr{shade, static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5)};
    };
    return spec;
}

// "<base>.bmp", with an ".alp" plane beside it when asked.
void PutPicture(const std::string& base, int width, int height, bool plane = false) {
    const auto spec = Picture(width, height, static_cast<uint8_t>(base.size() * 29));
    gloam::fuzz::WriteFile(base + ".bmp", gloam::testing::MakeBmp(spec));
    if (plane) gloam::fuzz::WriteFile(base + ".alp", gloam::testing::MakeAlp(width, height));
}

// A message-window button of the 2 x 5 sheet, column `column`.
std::string Button(const char* function, int type, int x, int column) {
    std::string r = std::string("#inner\n") + function + "\nsys/sheet.bmp\n" + std::to_string(type) + "\n" +
                    std::to_string(x) + " 84\n2 5\n";
    for (int row = 0; row < 5; ++row) r += std::to_string(column) + " " + std::to_string(row) + "\n";
    return r + "##\n";
}

void WriteGameFolder() {
    auto& init = AppFrame::GetInitializerScript();
    const std::pair<const char*, const char*> keys[] = {
        {"FPS", "10"},
        {"WindowWidth", "160"},
        {"WindowHeight", "120"},
        {"MsgWinFilename", "sys\\frame.bmp"},
        {"MsgWinPosX", "0"},
        {"MsgWinPosY", "80"},
        {"MsgWinShowType", "1"},
        {"MsgWinButtonShowType", "1"},
        {"MsgWinButtonPlateFilename", "sys\\plate.bmp"},
        {"MsgWinButtonPlatePosX", "0"},
        {"MsgWinButtonPlatePosY", "110"},
        {"MsgWaitMarkFilename", "sys\\mark.bmp"},
        {"MsgWaitMarkPattern", "4"},
        {"MsgWaitMarkSpeed", "0.25"},
        {"MsgWaitMarkPosX", "140"},
        {"MsgWaitMarkPosY", "110"},
        {"MsgFontSize", "10"},
        {"MsgMaxCharNum", "30"},
        {"MsgMaxLineNum", "3"},
        {"MsgStringPosX", "8"},
        {"MsgStringPosY", "86"},
    };
    for (const auto& [key, value] : keys) init.Add(key, value);
    gloam::fuzz::WriteFile("cfg/msg_button.ini", Button("Skip", 2, 80, 0) + Button("Auto", 2, 96, 1) +
                                                     Button("BackText", 1, 112, 0) + Button("NextText", 1, 128, 1) +
                                                     Button("Voice", 1, 144, 0));
    gloam::fuzz::WriteFile("cfg/voice_type.ini", "#type 1\nkon\n##\n#type 2\nmio\n##\n");

    // The message layer's pictures.
    PutPicture("sys/frame", 160, 40);
    PutPicture("sys/plate", 80, 10);
    PutPicture("sys/mark", 32, 8);
    PutPicture("sys/sheet", 32, 40);
    // The stage's pictures: what the demo's scenarios name, and the fixed
    // files of the noise, weather and slash pictures.
    for (const char* name : {"bg/bg_000", "bg/bg_001", "bg/bg_002", "bg/bg_003", "ev/ev_001", "ev/ev_003"}) {
        PutPicture(name, kWidth, kHeight);
    }
    for (const char* name : {"sc/ch_a", "sc/ch_b", "sc/sc9_001_002", "sc_h/sc9_000_002"})
        PutPicture(name, 40, 80, true);
    for (const char* name : {"bg/cloud_x", "bg/cloud_y", "ev/aura", "sys/noise2_small", "sys/rain", "ptc/star",
                             "ptc/dot", "parts/0_000_000", "parts/0_000_001", "parts/0_000_002", "rule/r_001"}) {
        PutPicture(name, 24, 16, true);
    }
    PutPicture("anm/sparkle", 64, 16, true);
    gloam::fuzz::WriteFile("anm/sparkle.txt",
                           "#anime_text\n#init anm\\sparkle.bmp 4 1\n#frame 0 0 0 0 0 255 4\n"
                           "#frame 0 1 0 4 0 230 4\n#frame 0 2 0 8 0 200 4\n#frame 0 3 0 12 0 230 4\n");
    for (int i = 0; i < 10; ++i) PutPicture("zan/zan000-00" + std::to_string(i), 32, 24, true);
    for (const char* name : {"zan/zan004-000", "zan/zan004-001", "zanobj/zan001-003", "zanobj/zan002-000",
                             "zanobj/zan002-001", "zanobj/zan002-002", "zanobj/zan002-003", "zanobj/zan003-000",
                             "zanobj/zan005-000", "zanobj/zan005-001", "zanobj/zan005-002", "zanobj/zan007-000"}) {
        PutPicture(name, 32, 24, true);
    }
    // One short sound under every name.
    const std::string sound = soundfix::Ogg(0.15, 22050, 1);
    std::vector<std::string> sounds = {"bgm/bgm_001", "se/chime",    "se/se_bakin", "se/se_bun01", "se/se_bun02",
                                       "se/se_gusya", "se/se_kin01", "se/se_kin02", "se/se_nuke25"};
    for (int i = 1; i <= 6; ++i) sounds.push_back("voice/kon1_000" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) sounds.push_back("voice/mio1_000" + std::to_string(i));
    for (const std::string& name : sounds) gloam::fuzz::WriteFile(name + ".ogg", sound);
}

// ---- time ----

// The sound layer's fades and repeats, run on the harness's thread each
// time a frame has moved the clock: on a timer thread of their own they
// would run now before, now after the next frame's update.  Entries due
// while the harness waits out a stop ramp run after it.
class CFuzzSoundTimer : public Sound::ISoundTimer {
public:
    uint32_t Add(TovoGameSDK4th::Base::Template::function_callback* callback, uint32_t firstMs, uint32_t repeatMs,
                 uint32_t count) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (++m_LastId == 0) ++m_LastId;
        m_Entries.push_back(Entry{m_LastId, std::shared_ptr<TovoGameSDK4th::Base::Template::function_callback>(callback),
                                  os::Now() + firstMs, std::max<uint32_t>(repeatMs, 1), count});
        return m_LastId;
    }
    void Remove(uint32_t id) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::erase_if(m_Entries, [id](const Entry& e) { return e.id == id; });
    }
    // Nothing runs an entry but RunDue, on the thread that removes it.
    void WaitUntilGone(uint32_t) override {}

    // Calls every entry due by now, each as often as it fell due, earliest
    // first (an entry removed or added by a call counts from then on).
    void RunDue() {
        for (;;) {
            std::shared_ptr<TovoGameSDK4th::Base::Template::function_callback> callback;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                const auto next = std::min_element(m_Entries.begin(), m_Entries.end(),
                                                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
                if (next == m_Entries.end() || next->due > os::Now()) return;
                callback = next->callback;
                if (next->count != 0 && --next->count == 0) m_Entries.erase(next);
                else next->due += next->repeat;
            }
            callback->Invoke();
        }
    }

private:
    struct Entry {
        uint32_t id;
        std::shared_ptr<TovoGameSDK4th::Base::Template::function_callback> callback;
        os::Millis due;
        uint32_t repeat;
        uint32_t count;  // calls left; 0 without end
    };
    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    uint32_t m_LastId = 0;
};

// The harness's clock: the frames move it a frame at a time, and a wait
// for a deadline (a sound's stop ramp) moves it there at once.  Nothing but
// the harness's thread waits on it (the loaders and the sound timer run on
// that thread), so nothing else could have run meanwhile; an endless wait
// waits for its notification, as on any clock.
class CStepClock final : public os::IClock {
public:
    explicit CStepClock(os::Millis start) : m_Now(start) {}

    os::Millis Now() override { return m_Now.load(); }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, os::Millis deadline) override {
        if (deadline == os::kNever) {
            cv.wait(lock);
            return true;
        }
        os::Millis now = m_Now.load();
        while (now < deadline && !m_Now.compare_exchange_weak(now, deadline)) {
        }
        return false;
    }
    void Advance(os::Millis ms) { m_Now += ms; }

private:
    std::atomic<os::Millis> m_Now;
};

// ---- the stage ----

// The modes the start record asks for (its extra value A); 0 without one.
int ModesOf(const char* name) {
    CScriptCommandControl control(nullptr);
    if (!control.Load(name)) return 0;
    const ScriptCommand* start = control.FindBySerial(kStartSerial);
    return start != nullptr ? start->extraA : 0;
}

// A message that stands whole, waiting for the click.
bool MessageStands(CTalkManager& talk) {
    CTalkMessageManager& message = *talk.GetMessageManager();
    return message.GetMsgTask().IsShow() && !message.IsMessageRevealing() && !message.IsMessageHiding() &&
           !message.IsWindowMoving();
}

CFuzzSoundTimer* g_Timer = nullptr;
HWND g_Window = nullptr;

// Everything the talk manager finds around it in the program, made once
// per process: the folder, the clock, the window, the device and the sound
// device.
class CStage {
public:
    CStage() {
        gloam::fuzz::Workspace();
        setenv("XDG_DATA_HOME", (gloam::fuzz::Workspace() + "/user").c_str(), 1);
        gloam::fuzz::LooseFilesOnly();
        WriteGameFolder();
        window::Startup(window::Backend::kHeadless);
        window::SetMessageBoxPolicy([](const window::MessageBoxRequest&) { return 1; });
        d3d8::ResetSettings();
        AppFrame::CWindowInfo info;
        info.m_Width = kWidth;
        info.m_Height = kHeight;
        if (!m_Window.Create(info)) std::abort();
        g_Window = m_Window.GetHWnd();
        SetActiveWindow(g_Window);
        AppFrame::RegisterApp(&m_App);
        d3d8::ResetSettings();
        d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{kWidth, kHeight}; };
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        m_Frame = std::make_unique<G3D::CDirect3DDrawFrame>();
        if (m_Frame->GetDevice() == nullptr) std::abort();
        // The files the scenario names ahead are opened at the end of each
        // frame, on this thread, as the preloads are (see Play).
        TovoGameSDK4th::Base::File::CFilePool::GetInstance()->Stop();
        // The harness's clock only after the device: making it measures time.
        os::SetClock(&m_Clock);
        dsound::SetOutputMode(dsound::Output::Clock);
        m_SoundTimer = std::make_unique<CFuzzSoundTimer>();
        g_Timer = m_SoundTimer.get();
        Sound::SetSoundHost(Sound::SSoundHost{
            [] { return g_Window; }, [] { return static_cast<Sound::ISoundTimer*>(g_Timer); }, nullptr, nullptr});
        if (!Sound::CDirectSoundManager::GetInstance()->Initialize(g_Window, nullptr)) std::abort();
    }
    ~CStage() {
        for (Talk& t : m_Talks) {
            t.manager.reset();
            t.config.reset();
        }
        Sound::CDirectSoundManager::GetInstance()->Release(g_Window);
        Sound::SetSoundHost(Sound::ApplicationSoundHost());
        m_SoundTimer.reset();
        g_Timer = nullptr;
        os::SetClock(nullptr);
        TovoGameSDK4th::Base::File::CFilePool::GetInstance()->ReleaseAll();
        m_Frame.reset();
        G3D::CDirect3DManager::Release(g_Window);
        AppFrame::UnregisterApp(&m_App);
        m_Window.Destroy();
        window::SetMessageBoxPolicy(nullptr);
        window::Shutdown();
    }

    // Plays the workspace's scenario for its frames, in the modes its start
    // record asks for.
    void Play(int modes) {
        Talk& t = m_Talks[(modes & kPlayView) != 0 ? 1 : 0];
        if (!t.manager) {
            // The pictures and sounds the scenario preloads are made at the
            // end of the frame that asked for them, on this thread: on the
            // game's loader threads they would be made now here, now there,
            // and every run of an input would reach a little differently.
            CTalkCgImageManager::SetLoaderThreads(false);
            CTalkSoundManager::SetLoaderThreads(false);
            t.config = std::make_unique<CConfigData>();
            t.manager = std::make_unique<CTalkManager>(t.config.get(), &t.pool, nullptr, nullptr, &t == &m_Talks[1]);
        }
        CConfigData& config = *t.config;
        CTalkManager& talk = *t.manager;
        config.Reset();
        config.GetReadChecker()->Clear();
        config.SetEffect((modes & kEffects) != 0);
        config.SetVoiceVolume(100);
        if (modes & kAtOnce) config.SetMessageSpeed(100);
        config.SetImageVariant((modes & kSecondSet) != 0 ? 1 : 0);
        talk.OnUpdateConfig(&config);
        talk.SetSkipMode((modes & kSkip) != 0);
        talk.SetAutoMode((modes & kAuto) != 0);
        if (talk.PlayScript(kScenario)) {
            for (int frame = 0; frame < kFrames && !talk.IsScriptEnd(); ++frame) {
                const bool click = MessageStands(talk) || frame % 9 == 8;
                _Frame(talk, click, (modes & kRightClicks) != 0 && frame % 13 == 12, frame % kDrawEvery == 0);
            }
        }
        // Nothing of this input goes on playing while the next is made, and
        // what it marked read goes with it: an input that frees within
        // itself what it made spares the fuzzer's leak check a second run.
        talk.Reset();
        config.GetReadChecker()->Clear();
    }

private:
    // A talk manager with its system data and pool, kept from input to
    // input: making one starts its loader threads, which costs more than
    // most inputs.  Each input begins and ends with a reset.
    struct Talk {
        std::unique_ptr<CConfigData> config;
        CTexturePool pool;
        std::unique_ptr<CTalkManager> manager;
    };

    // One frame: the talk manager's update and input, its drawing when
    // asked, and the clock a frame on.
    void _Frame(CTalkManager& talk, bool click, bool rightClick, bool draw) {
        talk.Update();
        talk.UpdateMsgButtons();
        talk.HandleInput(kWidth / 2, kHeight / 3, click, rightClick);
        if (draw && m_Frame->BeginScene()) {
            m_Frame->Clear(0xff000000);
            talk.Draw();
            m_Frame->EndScene();
        }
        talk.GetImageManager()->PrepareQueued();
        talk.GetSoundManager()->LoadQueued();
        TovoGameSDK4th::Base::File::CFilePool::GetInstance()->OpenQueued();
        m_Clock.Advance(1000 / kFps);
        m_SoundTimer->RunDue();
    }

    ScopedEffectSeed m_Seed{0x5eed};
    AppFrame::CWindow m_Window;
    gloam::testing::WindowOnlyApp m_App{&m_Window};
    std::unique_ptr<G3D::CDirect3DDrawFrame> m_Frame;
    CStepClock m_Clock{1000};
    std::unique_ptr<CFuzzSoundTimer> m_SoundTimer;
    Talk m_Talks[2];  // the game's, a scene replay's
};

CStage& Stage() {
    static CStage stage;
    return stage;
}

// ---- mutation ----

// Values that reach the edges of the commands' arithmetic.
constexpr int32_t kEdgeValues[] = {0,       1,           -1,          2,           100,         255,
                                   256,     1000,        -1000,       65536,       1 << 24,     INT_MAX,
                                   INT_MIN, INT_MAX - 1, INT_MIN + 1, INT_MAX / 2, INT_MIN / 2, INT_MAX / 16 + 1};

// One change of the records' own fields: a parameter to an edge value or
// a random one, a record to another command id (up to the last with a
// translator and a little beyond), or the modes of the run.
void MutateRecord(std::vector<ScriptCommand>& records, std::mt19937& random) {
    ScriptCommand& c = records[random() % records.size()];
    switch (random() % 5) {
        case 0: c.id = static_cast<int32_t>(random() % 104); return;
        case 4: c.extraA = static_cast<int32_t>(random() % 128); return;
        case 1: c.param[random() % kScriptParamCount] = static_cast<int32_t>(random()); return;
        default: c.param[random() % kScriptParamCount] = kEdgeValues[random() % std::size(kEdgeValues)]; return;
    }
}

}  // namespace

// A scenario's run reaches thousands of features: libFuzzer's plain
// schedule runs three times the inputs a second of its entropic one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

// Provided by libFuzzer; absent from the replaying build, which never mutates.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Half the time the bytes as libFuzzer changes them, half the time the
// records' fields as the commands read them, the file encoded again.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 random(seed);
    std::vector<ScriptCommand> records;
    CScenarioReader reader(data, size);
    uint32_t count = 0;
    std::string error;
    if (random() % 2 == 0 && reader.ReadHeader(&count, &error)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!reader.ReadRecord(&records.emplace_back(), &error)) {
                records.pop_back();
                break;
            }
        }
    }
    if (records.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    MutateRecord(records, random);
    const std::string bytes = EncodeScenario(records);
    if (bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStage& stage = Stage();
    gloam::fuzz::WriteFile("scr/S9000.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    stage.Play(ModesOf(kScenario));
    return 0;
}
