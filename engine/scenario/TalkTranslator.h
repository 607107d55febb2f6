// The translators of the scenario commands: one class per command id, one
// shared instance of each in a process-wide table of 200 slots, pointed at
// the talk manager that runs the command when the factory hands it out.
// Every translator first runs the prelude: the script tool learns the
// serial, the command is marked read and, at a Wait or a message, the
// pictures and sounds of the next page are queued for the loaders.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Mediator.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/ScriptCommandControl.h"

namespace DuruZudo {

class CTalkManager;

class CTalkTranslatorBase : public IScriptTranslator,
                            public TovoGameSDK4th::Base::Template::mediator<CTalkManager> {
public:
    // The prelude, then the command's own work.
    int Translate(ScriptCommand* command) override;

protected:
    virtual int _Run(const ScriptCommand& command, CTalkManager& talk) = 0;
};

class CTalkTranslatorFactory : public IScriptTranslatorFactory,
                               public TovoGameSDK4th::Base::Template::mediator<CTalkManager> {
public:
    IScriptTranslator* Create(int commandId) override;
    void Release(IScriptTranslator*) override {}
};

class CTalkTranslatorCreator {
public:
    static constexpr int kCommandCount = 200;

    static CTalkTranslatorCreator* GetInstance();
    // The translator of the id; an id outside 0..199 gets the comment's,
    // an id without a command none.
    CTalkTranslatorBase* Get(int commandId);
    // Fills the slot of an id (at construction).
    void Set(int commandId, std::unique_ptr<CTalkTranslatorBase> translator);

private:
    CTalkTranslatorCreator();
    std::unique_ptr<CTalkTranslatorBase> m_Table[kCommandCount];
};

// The command groups, each filling its slots of the table.
void RegisterMessageCommands(CTalkTranslatorCreator& creator);
void RegisterPictureCommands(CTalkTranslatorCreator& creator);
void RegisterSoundCommands(CTalkTranslatorCreator& creator);

// What every translator does first (see the file comment).
void CommandPrelude(const ScriptCommand* command, CTalkManager* talk);
// The preload walk from the record after `command` up to the next Wait or
// message; it looks at no more records than the scenario holds.  The
// number of records looked at.
int PreloadNextPage(const ScriptCommand& command, CTalkManager& talk);
// "DebugMode" of init.ini, read by the first prelude of the process.
bool IsPreludeDebugMode();
// Forgets the answer, so that the next prelude reads the key again (tests).
void ForgetPreludeDebugMode();

// The name of a picture's second rendition: for a name of at least ten
// characters whose characters 3 to 5 are "sc9", characters 7 to 9 become
// "000" and "_h" goes in before character 2; any other name is its own.
std::string CompanionName(const std::string& file);
// A message's voice: "voice\.ogg" is none; otherwise "voice\" goes in front
// and ".ogg" at the end where they are missing.  `complete` false only
// empties "voice\.ogg".
std::string NormaliseVoiceName(const std::string& voice, bool complete = true);
// A voice command's slot p0 (from 0) in the sound manager's numbering (from
// 1); the far end of the field stays out of range.
int VoiceSlot(int scenarioSlot);
// The particle settings of a particle command: textures s0..s4, p2 / 1000
// and p7 / 1000, p8, p9, p3, then p4 and p5 as they stand.
ParticleInitializeInfo MakeParticleInfo(const ScriptCommand& command);

}  // namespace DuruZudo
