// The message and flow commands: waits, the message window, messages and
// backlog entries, the replay branch and the wait for the slash effect.
#include "engine/base/DataValue.h"
#include "engine/scenario/TalkCommandKit.h"

namespace DuruZudo {

namespace {

class CTransWait : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        // The first parameter is a time in milliseconds, turned into frames and lengthened by two:
        // if MsToFrames gives 30, the wait is set to 32. The next four parameters are switches,
        // where zero is off and every other value is on.
        talk.SetWait(TovoGameSDK4th::Base::DataValue::Add(talk.MsToFrames(p[0]), 2), p[1] != 0, p[2] != 0, p[3] != 0, p[4] != 0);
        return kTranslateDone;
    }
};

class CTransShowMsgWindow : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        talk.ShowMsgWindow();
        return kTranslateDone;
    }
};

class CTransHideMsgWindow : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        talk.HideMsgWindow();
        return kTranslateDone;
    }
};

// The message of ShowMsg and PushMessageLog: speaker s0, text s1, voice s2
// with its volume p0 and pan p1.
MSG_INFO MessageOf(const ScriptCommand& c, CTalkManager& talk, bool completeVoice) {
    MSG_INFO message;
    message.name = c.str[0];
    message.text = c.str[1];
    message.voiceFile = NormaliseVoiceName(c.str[2], completeVoice);
    message.param[0] = c.param[0];
    message.param[1] = c.param[1];
    // The voice type is looked up by the normalised file name, so voiceFile has to be filled in
    // before this line.
    message.voiceType = talk.GetConfig()->GetVoiceType(message.voiceFile);
    return message;
}

class CTransShowMsg : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.SetMessage(MessageOf(c, talk, true));
        talk.ShowMessage();
        // ShowMessageNow comes on top of ShowMessage, not instead of it, when the message speed is
        // exactly 100 or the player is skipping. At speed 99 without skipping only ShowMessage is
        // called.
        if (talk.GetConfig()->GetMessageSpeed() == 100 || talk.IsSkipping()) talk.ShowMessageNow();
        return kTranslateDone;
    }
};

class CTransPushMessageLog : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        // Unlike ShowMsg, this passes false for completing the voice name and returns
        // kTranslateContinue, since nothing is put on the screen.
        talk.PushMessageLog(MessageOf(c, talk, false));
        return kTranslateContinue;
    }
};

class CTransIsPlayView : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        if (!talk.IsPlayViewMode()) return kTranslateContinue;
        // The branch is taken only in play view mode. Its target is the command with serial
        // branch[0], and kTranslateJumped reports that the position has already been moved.
        talk.GetCommandControl()->JumpToSerial(c.branch[0]);
        return kTranslateJumped;
    }
};

class CTransIsZangekiWait : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        talk.SetZangekiWait();
        return kTranslateDone;
    }
};

// These commands have no effect of their own and differ only in their result: ShowBalloon answers
// kTranslateDone, the other three kTranslateContinue.
class CTransComment : public CTransNothing<kTranslateContinue> {};
class CTransShowBalloon : public CTransNothing<kTranslateDone> {};
class CTransHideBalloon : public CTransNothing<kTranslateContinue> {};
class CTransHideAllBalloon : public CTransNothing<kTranslateContinue> {};

}  // namespace

// Ties the command numbers to the classes above. CTransComment serves both 0 and 1, and each other
// class serves one number.
void RegisterMessageCommands(CTalkTranslatorCreator& creator) {
    Register<CTransComment>(creator, {0, 1});
    Register<CTransWait>(creator, {2});
    Register<CTransShowMsgWindow>(creator, {3});
    Register<CTransHideMsgWindow>(creator, {4});
    Register<CTransShowMsg>(creator, {5});
    Register<CTransShowBalloon>(creator, {6});
    Register<CTransHideBalloon>(creator, {7});
    Register<CTransHideAllBalloon>(creator, {8});
    Register<CTransIsPlayView>(creator, {60});
    Register<CTransIsZangekiWait>(creator, {73});
    Register<CTransPushMessageLog>(creator, {89});
}

}  // namespace DuruZudo
