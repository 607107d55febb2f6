// The story chart: which scenario plays next, when a choice is shown and
// how its answer and the scenario flags branch the story, when an ending's
// staff roll runs and when the game goes back to the title.  The chart is a
// table of numbered steps read from a text file of the game ("cfg\story.ini",
// Shift-JIS, one record a line); the adventure scene runs it on the step
// counter V[101] of the running game data, so a saved game resumes the
// chart where it stood.
//
// Records (fields split on blanks and commas; "//" starts a comment):
//   entry N                        a replay's first step (besides 0 and 1)
//   N play FILE NEXT [effects]     plays the scenario, the step becomes NEXT
//   N choice story|replay IMG...   2 to 4 answer images; step N + 1 is its branch
//   N answer A NEXT [effects]      one line for each answer index A
//   N test F OP X NEXT [effects]   one line a condition, tried in order: flag
//                                  F against X (a number, or "F<i>" for a
//                                  flag); OP is eq, lt, ge or gt
//   N systest X SET CLEAR [FILE]   B[X] = 1 goes to SET, else CLEAR, after
//                                  playing FILE when one is given
//   N sysplay X FILE1 FILE0 NEXT   plays FILE1 when B[X] = 1, else FILE0
//   N jump NEXT [effects]
//   N marks FIRST COUNT NEXT       hidden-answer marks of a replay choice
//   N staffroll VARIANT NEXT
//   N title                        back to the title
//   N endreplay
//   N titleskip                    goes on to N + 1
// Effects: "set F V" (F[F] := V), "inc F", "seen X" (B[X] := 1), "setv I V"
// and "addv I D" (V[I] := V, V[I] += D), "marks FIRST COUNT".
//
// Loading checks the table whole: every field in range, every next step in
// the table, every step reachable from steps 0, 1 and the entries, each
// choice followed by a branch that answers every index, and no cycle of
// steps that run at once.  A table that fails is refused with one log line.
#pragma once

#include <string>
#include <vector>

namespace TovoGameSDK4th::Base::File {
class CScriptReader;
}
namespace DuruZudo {
class CConfigData;
class CGameData;
}  // namespace DuruZudo

// What the chart does to the game: the adventure scene's operations.
class IStoryChartHost {
public:
    virtual int GetStep() = 0;
    virtual void SetStep(int step) = 0;
    virtual void NextStep() = 0;
    virtual int GetFlag(int index) = 0;
    virtual void SetFlag(int index, int value) = 0;
    virtual void IncFlag(int index) = 0;
    // The answer the last choice recorded (V[131]).
    virtual int GetChoice() = 0;
    virtual void _ClearHiddenAnswers() = 0;
    virtual void PlayScript(const std::string& file, int kind, int frames) = 0;
    virtual void ChangeInnerScene(int id, int kind, int frames) = 0;
    // The transit scene to the title.
    virtual void ReturnToTitle() = 0;
    virtual void _EndReplay() = 0;
    virtual bool IsReplayEnded() = 0;
    // The running game data (V[], T[]) and the system data (B[]).
    virtual DuruZudo::CGameData* GetStoryData() = 0;
    virtual DuruZudo::CConfigData* GetStoryConfig() = 0;
    virtual ~IStoryChartHost() = default;
};

class CStoryChart {
public:
    // Step numbers run 0..kMaxStep; 9999 is the usual back-to-title step.
    static constexpr int kMaxStep = 99999;
    // Steps that run at once in one call, at most (the table has no cycle of
    // them; this also bounds a table built in memory).
    static constexpr int kMaxImmediateSteps = 1000;
    // Inner scene ids the chart changes to.
    enum { kStoryChoice = 3, kReplayChoice = 4, kFirstStaffroll = 5, kStaffrollVariants = 9 };

    struct Effect {
        enum Kind { SetFlag, IncFlag, SetSeen, SetValue, AddValue, Marks };
        Kind kind = SetFlag;
        int a = 0;
        int b = 0;
    };
    struct Answer {
        int index = 0;
        int next = 0;
        std::vector<Effect> effects;
    };
    struct Condition {
        enum Op { Eq, Lt, Ge, Gt };
        int flag = 0;
        Op op = Eq;
        bool againstFlag = false;  // the operand is a flag index
        int operand = 0;
        int next = 0;
        std::vector<Effect> effects;
    };
    struct Step {
        enum Kind { None, Play, Choice, Branch, Test, SysTest, SysPlay, Jump, Marks, Staffroll, Title, EndReplay, TitleSkip };
        Kind kind = None;
        std::vector<std::string> files;  // play: 1; systest: 0 or 1; sysplay: 2 (set, clear)
        std::vector<std::string> images;  // choice
        bool replay = false;              // choice: inner id 4
        int next = -1;                    // play, jump, marks, staffroll, sysplay; systest: B[X] = 1
        int other = -1;                   // systest: B[X] = 0
        int index = 0;                    // systest, sysplay: X; marks: first flag; staffroll: variant
        int count = 0;                    // marks
        std::vector<Effect> effects;
        std::vector<Answer> answers;
        std::vector<Condition> conditions;
        bool IsWaiting() const;
    };

    // Reads and checks the table; on failure the chart is left empty.
    bool Load(const std::string& path);
    // The same from text already in memory (Shift-JIS lines).
    bool LoadFromText(const std::string& text);
    bool IsEmpty() const { return m_Count == 0; }
    // The step of the number, or null (numbers outside 0..kMaxStep too).
    const Step* Find(int number) const;

    // Runs steps from V[101] until one waits.  A step the story cannot go
    // on from (not in the chart, an answer its branch does not list, a test
    // none of whose conditions holds) logs one line and returns to the
    // title; the step after a back-to-title step does nothing, as the title
    // is on its way.
    void Run(IStoryChartHost& host) const;

private:
    bool _Read(TovoGameSDK4th::Base::File::CScriptReader& reader);
    bool _Parse(TovoGameSDK4th::Base::File::CScriptReader& reader, std::string* error);
    void _Clear();
    bool _Check(std::string* error) const;
    // How a step ended the call: waiting for its inner scene, going on to
    // the next step at once, or with no way on.
    enum StepEnd { kWait, kGoOn, kDeadEnd };
    StepEnd _RunStep(const Step& step, IStoryChartHost& host) const;
    bool _IsGameEnd(int number) const;
    static void _LeaveAtDeadEnd(IStoryChartHost& host, const char* what, int number);
    static void _Apply(const std::vector<Effect>& effects, IStoryChartHost& host);
    static void _SetMarks(int first, int count, IStoryChartHost& host);

    std::vector<Step> m_Steps;  // by number; kind None where there is none
    std::vector<int> m_Entries;
    int m_Count = 0;
};
