// A compiled scenario ("scr\S0010.txt") loaded through the file layer and
// run along its links, with translators that finish, go on, jump along the
// command's branches, wait, add commands and mark what was read.
#include "engine/scenario/ScriptCommandControl.h"
#include "engine/scenario/ScriptReadChecker.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace DuruZudo;

constexpr const char* kName = "scr\\S0010.txt";
// Execute calls per input, as many frames.
constexpr int kFrames = 48;

class CFuzzTranslators : public IScriptTranslatorFactory, public IScriptTranslator {
public:
    CScriptCommandControl* control = nullptr;
    CScriptReadChecker reads;
    int added = 0;

    IScriptTranslator* Create(int commandId) override { return commandId % 11 == 10 ? nullptr : this; }
    void Release(IScriptTranslator*) override {}

    int Translate(ScriptCommand* command) override {
        reads.MarkRead(kName, command->serial, true);
        reads.IsRead(kName, command->serial - 1);
        switch (command->id & 7) {
            case 0: return kTranslateDone;
            case 2:
                control->JumpToSerial(command->branch[command->param[0] & 15]);
                return kTranslateJumped;
            case 3: return command->param[1] & 1 ? 0 : kTranslateDone;  // waits once in a while
            case 4: return Add(*command);
            case 5: return control->GetNextLink(command->next) == kNoSerial ? kTranslateDone : kTranslateContinue;
            default: return kTranslateContinue;
        }
    }

private:
    // A copy of the command appended with a fresh serial, a few times per run.
    int Add(const ScriptCommand& command) {
        if (added < 8) {
            ScriptCommand copy = command;
            copy.serial = kNoSerial;
            copy.id = 1;
            ++added;
            control->AddCommand(copy);
        }
        return kTranslateContinue;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::WriteFile("scr/S0010.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    CFuzzTranslators translators;
    CScriptCommandControl control(&translators);
    translators.control = &control;
    if (!control.Load(kName)) return 0;
    for (int frame = 0; frame < kFrames && control.Execute(); ++frame) {
    }
    for (int i = 0; i < control.GetCommandCount(); ++i) {
        ScriptCommand* command = control.GetCommandByIndex(i);
        control.FindBySerial(command->next);
        control.GetSerial(command);
    }
    control.NextFreeSerial();
    return 0;
}
