/*
 * Reads the story table from text, checks it as a whole and then drives the game through it by way
 * of a host interface. Loading goes through _Read: _Parse collects steps in a map keyed by number,
 * _Check tests how they link up, and a failure of either empties the chart. Run takes the step
 * number from the host, looks it up and hands the step to _RunStep, again and again until one
 * waits or there is no way on. Running does not change the chart, so progress lives in the host's
 * step counter, flags and values.
 */
#include "game/StoryChart.h"

#include <charconv>
#include <map>

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/ScriptReader.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "platform/os/ShiftJis.h"

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::File::CScriptReader;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

namespace {

// Room for one field more than a record may have: _Parse refuses a record that fills all 32. The
// longest record thus has 31 fields, and a play line, with four of its own, has 27 left, enough
// for nine set effects.
constexpr int kFields = 32;
constexpr int kFlagLimit = DuruZudo::CGameData::kValueCount;
constexpr int kValueLimit = DuruZudo::CGameData::kValueCount;
constexpr int kSeenLimit = DuruZudo::CConfigData::kFlagCount;
// The slots the chart writes for the choice scene (V[], T[]).
constexpr int kAnswerImageSlot = 100;
// The same number as kHiddenMarkSlot without a clash: this slot is written with
// SetLocalSystemString, the mark slots with SetLocalSystemData.
constexpr int kIconImageSlot = 110;
constexpr int kAnswerCountSlot = 130;
constexpr int kAnswerIconSlot = 140;
constexpr int kHiddenMarkSlot = 110;
constexpr int kMaxAnswers = 4;
constexpr int kMaxMarks = 3;

using Step = CStoryChart::Step;
using Effect = CStoryChart::Effect;

// True only when the whole text is one decimal number that fits an int. from_chars stops at the
// first character it cannot use, so the end test is what refuses "12x"; a leading blank or plus
// sign and an overflowing number are refused too.
bool ToInt(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// One record's fields, read left to right.
class Fields {
public:
    // Keeps a pointer to the caller's array and no copy, so the array must outlive this object.
    Fields(const std::string* f, int count) : m_F(f), m_Count(count) {}
    bool More() const { return m_Next < m_Count; }
    bool Word(std::string* out) {
        if (!More()) return false;
        *out = m_F[m_Next++];
        return true;
    }
    // Uses up the field even when it is no number or lies outside lo..hi (both ends included).
    // *out may already be written when the range test fails, so its value counts only if the
    // result is true.
    bool Int(int lo, int hi, int* out) {
        std::string w;
        return Word(&w) && ToInt(w, out) && *out >= lo && *out <= hi;
    }

private:
    const std::string* m_F;
    int m_Count;
    int m_Next = 0;
};

// Reads to the end of the record, so it has to be the last call of a parse. An empty tail is valid
// and adds nothing; an unknown word or a bad operand fails the whole record.
bool ParseEffects(Fields& in, std::vector<Effect>* effects) {
    std::string word;
    while (in.Word(&word)) {
        Effect e;
        bool ok = false;
        if (word == "set") {
            e.kind = Effect::SetFlag;
            ok = in.Int(0, kFlagLimit - 1, &e.a) && in.Int(INT32_MIN, INT32_MAX, &e.b);
        } else if (word == "inc") {
            e.kind = Effect::IncFlag;
            ok = in.Int(0, kFlagLimit - 1, &e.a);
        } else if (word == "seen") {
            e.kind = Effect::SetSeen;
            ok = in.Int(0, kSeenLimit - 1, &e.a);
        } else if (word == "setv" || word == "addv") {
            e.kind = word == "setv" ? Effect::SetValue : Effect::AddValue;
            ok = in.Int(0, kValueLimit - 1, &e.a) && in.Int(-1000000, 1000000, &e.b);
        } else if (word == "marks") {
            e.kind = Effect::Marks;
            // The upper bound leaves room for the largest count: with FIRST at kSeenLimit - 3 and
            // COUNT 3, the last flag read is kSeenLimit - 1.
            ok = in.Int(0, kSeenLimit - kMaxMarks, &e.a) && in.Int(2, kMaxMarks, &e.b);
        }
        if (!ok) return false;
        effects->push_back(e);
    }
    return true;
}

bool ParseOp(const std::string& word, CStoryChart::Condition::Op* op) {
    static const std::map<std::string, CStoryChart::Condition::Op> ops = {
        {"eq", CStoryChart::Condition::Eq}, {"lt", CStoryChart::Condition::Lt},
        {"ge", CStoryChart::Condition::Ge}, {"gt", CStoryChart::Condition::Gt}};
    const auto it = ops.find(word);
    if (it == ops.end()) return false;
    *op = it->second;
    return true;
}

bool ParseCondition(Fields& in, CStoryChart::Condition* c) {
    std::string op, operand;
    if (!in.Int(0, kFlagLimit - 1, &c->flag) || !in.Word(&op) || !ParseOp(op, &c->op) || !in.Word(&operand)) {
        return false;
    }
    // The letter decides how the operand is read: "F12" compares with flag 12, "12" with the
    // number itself. "F" alone leaves an empty text, which ToInt refuses. Only the flag index has
    // a range to keep.
    c->againstFlag = !operand.empty() && operand[0] == 'F';
    if (c->againstFlag) {
        if (!ToInt(operand.substr(1), &c->operand) || c->operand < 0 || c->operand >= kFlagLimit) return false;
    } else if (!ToInt(operand, &c->operand)) {
        return false;
    }
    return in.Int(0, CStoryChart::kMaxStep, &c->next) && ParseEffects(in, &c->effects);
}

// The kind's own fields after "N kind".  Answer and test lines add to a step
// of their kind; every other kind stands alone.
bool ParseStep(const std::string& kind, Fields& in, Step* step) {
    // Claims the number for a kind that stands alone. A second record with the same number finds
    // the kind already set and fails, so a duplicate is an error and not an overwrite.
    const auto fresh = [&](Step::Kind k) {
        if (step->kind != Step::None) return false;
        step->kind = k;
        return true;
    };
    const auto file = [&] {
        std::string f;
        if (!in.Word(&f)) return false;
        step->files.push_back(f);
        return true;
    };
    const auto next = [&](int* out) { return in.Int(0, CStoryChart::kMaxStep, out); };
    // The && chains read the fields in record order, since each call moves the cursor on. Kinds
    // that take no effects end with !in.More(), so a surplus field fails the record.
    if (kind == "play") return fresh(Step::Play) && file() && next(&step->next) && ParseEffects(in, &step->effects);
    if (kind == "jump") return fresh(Step::Jump) && next(&step->next) && ParseEffects(in, &step->effects);
    if (kind == "title") return fresh(Step::Title) && !in.More();
    if (kind == "endreplay") return fresh(Step::EndReplay) && !in.More();
    if (kind == "titleskip") return fresh(Step::TitleSkip) && !in.More();
    if (kind == "staffroll") {
        return fresh(Step::Staffroll) && in.Int(0, CStoryChart::kStaffrollVariants - 1, &step->index) &&
               next(&step->next) && !in.More();
    }
    if (kind == "marks") {
        return fresh(Step::Marks) && in.Int(0, kSeenLimit - kMaxMarks, &step->index) &&
               in.Int(2, kMaxMarks, &step->count) && next(&step->next) && !in.More();
    }
    if (kind == "systest") {
        if (!fresh(Step::SysTest) || !in.Int(0, kSeenLimit - 1, &step->index) || !next(&step->next) ||
            !next(&step->other)) {
            return false;
        }
        // One file at most. Its presence also changes how the step runs: with a file the step
        // waits, without one it goes on at once.
        return (!in.More() || file()) && !in.More();
    }
    if (kind == "sysplay") {
        // The order of the two files matters: _RunStep plays files[0] when the flag is 1 and
        // files[1] for any other value.
        return fresh(Step::SysPlay) && in.Int(0, kSeenLimit - 1, &step->index) && file() && file() &&
               next(&step->next) && !in.More();
    }
    if (kind == "choice") {
        std::string variant, image;
        if (!fresh(Step::Choice) || !in.Word(&variant) || (variant != "story" && variant != "replay")) return false;
        step->replay = variant == "replay";
        while (in.Word(&image)) step->images.push_back(image);
        // Tested after all words are read, so a fifth image fails the record instead of being
        // dropped.
        return step->images.size() >= 2 && step->images.size() <= kMaxAnswers;
    }
    if (kind == "answer") {
        // The lines of one branch gather in one step, even when other records stand between them.
        if (step->kind != Step::None && step->kind != Step::Branch) return false;
        step->kind = Step::Branch;
        CStoryChart::Answer a;
        if (!in.Int(0, kMaxAnswers - 1, &a.index) || !next(&a.next) || !ParseEffects(in, &a.effects)) return false;
        // _RunStep takes the first answer that matches, so a second line for the same index could
        // never be reached; it is refused here.
        for (const CStoryChart::Answer& other : step->answers) {
            if (other.index == a.index) return false;
        }
        step->answers.push_back(a);
        return true;
    }
    if (kind == "test") {
        if (step->kind != Step::None && step->kind != Step::Test) return false;
        step->kind = Step::Test;
        CStoryChart::Condition c;
        if (!ParseCondition(in, &c)) return false;
        // Text order is kept, and it decides the outcome, as the first condition that holds wins.
        // With "5 ge 3 20" before "5 ge 0 30", flag 5 at 4 leads to step 20 and at 1 to step 30.
        step->conditions.push_back(c);
        return true;
    }
    return false;
}

// Every step the step may go to (step 10000 after a title step is the game's
// own end, not a step of the table).
std::vector<int> Successors(int number, const Step& step) {
    std::vector<int> out;
    switch (step.kind) {
        // These two name no target in their record; they move on with NextStep when they run.
        case Step::Choice:
        case Step::TitleSkip:
            out.push_back(number + 1);
            break;
        case Step::Branch:
            for (const auto& a : step.answers) out.push_back(a.next);
            break;
        case Step::Test:
            for (const auto& c : step.conditions) out.push_back(c.next);
            break;
        case Step::SysTest:
            out = {step.next, step.other};
            break;
        case Step::Play:
        case Step::SysPlay:
        case Step::Jump:
        case Step::Marks:
        case Step::Staffroll:
            out.push_back(step.next);
            break;
        // Title, endreplay and empty steps lead nowhere, so the walks of _Check end at them.
        default:
            break;
    }
    return out;
}

// Meeting a kOnTheWalk step again is a cycle. A kDone step has had its ways on followed already,
// so two ways that merely join at one step are not taken for a cycle.
enum WalkState : char { kNew, kOnTheWalk, kDone };

// Whether the steps that run at once from `start` (waiting steps end a way)
// come back to a step of the way: a depth-first walk with a stack of its
// own, as a chain may be as long as the table.  Steps found done are kept
// in `state` for the next start.
bool HasCycleFrom(int start, const std::vector<Step>& steps, std::vector<char>* state) {
    // One level of the walk. The index at tells which successor comes next, so the walk can resume
    // here after the deeper levels are popped.
    struct Visit {
        int number;
        std::vector<int> next;
        size_t at = 0;
    };
    std::vector<Visit> walk;
    const auto enter = [&](int number) {
        (*state)[number] = kOnTheWalk;
        walk.push_back(Visit{number, Successors(number, steps[number])});
    };
    enter(start);
    while (!walk.empty()) {
        Visit& visit = walk.back();
        if (visit.at == visit.next.size()) {
            (*state)[visit.number] = kDone;
            walk.pop_back();
            continue;
        }
        // Copied and advanced before enter is called, because enter may grow walk and leave the
        // visit reference dangling.
        const int to = visit.next[visit.at++];
        if (steps[to].IsWaiting()) continue;
        // With 5 jumping to 6 and 6 back to 5, the walk enters 5, then 6, and finds 5 still on the
        // way. If 6 were a play step, the line above would have ended the way there.
        if ((*state)[to] == kOnTheWalk) return true;
        if ((*state)[to] == kNew) enter(to);
    }
    return false;
}

bool Compare(int left, CStoryChart::Condition::Op op, int right) {
    switch (op) {
        case CStoryChart::Condition::Eq:
            return left == right;
        case CStoryChart::Condition::Lt:
            return left < right;
        case CStoryChart::Condition::Ge:
            return left >= right;
        case CStoryChart::Condition::Gt:
            return left > right;
    }
    return false;
}

}  // namespace

// Has to agree with _RunStep, where these same steps return kWait. The cycle check rests on this
// list: a step that goes on at once but counted as waiting here would hide an endless chain.
bool CStoryChart::Step::IsWaiting() const {
    switch (kind) {
        case Play:
        case Choice:
        case SysPlay:
        case Staffroll:
        case Title:
        case EndReplay:
            return true;
        case SysTest:
            return !files.empty();
        default:
            return false;
    }
}

bool CStoryChart::Load(const std::string& path) {
    CScriptReader reader;
    if (reader.Load(path)) return _Read(reader);
    DebugLog(SJIS("CStoryChart::Load() チャートを読めません : %s"), path.c_str());
    // Drops a chart loaded earlier as well, so a failed load does not leave the old story in
    // place.
    _Clear();
    return false;
}

bool CStoryChart::LoadFromText(const std::string& text) {
    CScriptReader reader;
    if (reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size()))) return _Read(reader);
    _Clear();
    return false;
}

bool CStoryChart::_Read(CScriptReader& reader) {
    std::string error;
    // _Check runs only on a table that _Parse has read to the end. Whichever fails first leaves
    // its reason in error.
    if (_Parse(reader, &error) && _Check(&error)) return true;
    DebugLog(SJIS("CStoryChart::Load() チャートの誤り : %s"), error.c_str());
    _Clear();
    return false;
}

void CStoryChart::_Clear() {
    m_Steps.clear();
    m_Entries.clear();
    m_Count = 0;
}

bool CStoryChart::_Parse(CScriptReader& reader, std::string* error) {
    _Clear();
    std::string f[kFields];
    std::map<int, Step> steps;
    while (reader.Read(kFields, f)) {
        int count = 0;
        while (count < kFields && !f[count].empty()) ++count;
        const std::string where = "line " + std::to_string(reader.GetRecordCount()) + " (" + f[0] + " " + f[1] + ")";
        if (count == kFields) {
            *error = where + ": too many fields";
            return false;
        }
        Fields in(f, count);
        std::string head, kind;
        int number = 0;
        in.Word(&head);
        if (head == "entry") {
            if (!in.Int(0, kMaxStep, &number) || in.More()) {
                *error = where + ": bad entry";
                return false;
            }
            // Stored without a look at the table, as the step may come later in the text; _Check
            // tests it.
            m_Entries.push_back(number);
            continue;
        }
        // The order of the tests matters: steps[number] makes a map entry, so the number is
        // checked first. A failing record may leave a half-filled step there, but it goes no
        // further, since m_Steps is filled only after the last record.
        if (!ToInt(head, &number) || number < 0 || number > kMaxStep || !in.Word(&kind) ||
            !ParseStep(kind, in, &steps[number])) {
            *error = where + ": bad step";
            return false;
        }
    }
    if (steps.empty()) {
        *error = "no step";
        return false;
    }
    // The highest number sets the size, and the gaps hold steps of kind None. Steps 0, 1 and 9999
    // give 10000 elements, while m_Count is 3.
    m_Steps.resize(steps.rbegin()->first + 1);
    for (auto& [number, step] : steps) m_Steps[number] = std::move(step);
    m_Count = static_cast<int>(steps.size());
    return true;
}

// The order of the passes counts: the first makes sure that each next step exists, and only then
// may the later ones index m_Steps with a successor directly.
bool CStoryChart::_Check(std::string* error) const {
    const int size = static_cast<int>(m_Steps.size());
    const auto fail = [&](int number, const char* what) {
        *error = "step " + std::to_string(number) + ": " + what;
        return false;
    };
    for (int number = 0; number < size; ++number) {
        const Step& step = m_Steps[number];
        for (int to : Successors(number, step)) {
            if (Find(to) == nullptr) return fail(number, "its next step is not in the chart");
        }
        if (step.kind != Step::Choice) continue;
        // In range, because the loop above has just found the choice's one successor, which is
        // this same number.
        const Step& branch = m_Steps[number + 1];
        if (branch.kind != Step::Branch) return fail(number, "no answer branch follows the choice");
        // Each image needs an answer with its index: three images call for answers 0, 1 and 2.
        for (int answer = 0; answer < static_cast<int>(step.images.size()); ++answer) {
            bool listed = false;
            for (const Answer& a : branch.answers) listed = listed || a.index == answer;
            if (!listed) return fail(number + 1, "an answer of the choice has no next step");
        }
    }
    // Reachability from the starts.
    std::vector<char> seen(size, 0);
    std::vector<int> todo = m_Entries;
    // Steps 0 and 1 are tried as starts in any case. A chart without one of them still passes,
    // while an entry above 1 that names no step fails.
    todo.push_back(0);
    todo.push_back(1);
    while (!todo.empty()) {
        const int number = todo.back();
        todo.pop_back();
        if (Find(number) == nullptr) {
            if (number > 1) return fail(number, "an entry names no step");
            continue;
        }
        // Each step is expanded once, so loops through waiting steps, which are allowed, do not
        // keep this going for ever.
        if (seen[number]) continue;
        seen[number] = 1;
        for (int to : Successors(number, m_Steps[number])) todo.push_back(to);
    }
    for (int number = 0; number < size; ++number) {
        if (m_Steps[number].kind != Step::None && !seen[number]) return fail(number, "unreachable");
    }
    // No cycle of steps that run at once.
    std::vector<char> state(size, kNew);
    for (int number = 0; number < size; ++number) {
        const Step& step = m_Steps[number];
        // Steps settled by an earlier walk are skipped; state is shared between the starts for
        // that reason.
        if (step.kind == Step::None || step.IsWaiting() || state[number] != kNew) continue;
        if (HasCycleFrom(number, m_Steps, &state)) return fail(number, "steps that run at once form a cycle");
    }
    return true;
}

// The pointer leads into m_Steps, so a later load makes it invalid.
const CStoryChart::Step* CStoryChart::Find(int number) const {
    if (number < 0 || number >= static_cast<int>(m_Steps.size())) return nullptr;
    const Step& step = m_Steps[number];
    return step.kind == Step::None ? nullptr : &step;
}

void CStoryChart::Run(IStoryChartHost& host) const {
    if (host.IsReplayEnded()) return;
    for (int immediate = 0; immediate <= kMaxImmediateSteps; ++immediate) {
        // The step comes from the game data, and so from a save file.
        const int number = host.GetStep();
        const Step* step = Find(number);
        if (step == nullptr) {
            if (!_IsGameEnd(number)) _LeaveAtDeadEnd(host, SJIS("ステップがチャートにありません"), number);
            return;
        }
        // On kGoOn the host's counter has already been moved, and the next round reads the new
        // number. On kDeadEnd it still stands at this step.
        switch (_RunStep(*step, host)) {
            case kWait:
                return;
            case kDeadEnd:
                _LeaveAtDeadEnd(host, SJIS("先へ進むステップがありません"), number);
                return;
            case kGoOn:
                break;
        }
    }
    DebugLog(SJIS("CStoryChart::Run() 一度に進むステップが多すぎます : %d"), host.GetStep());
}

// The step after a back-to-title step: the title replaces the adventure.
bool CStoryChart::_IsGameEnd(int number) const {
    // With a title step at 9999 the counter is left at 10000, so the step before is the title and
    // Run returns without a log line. The number > 0 test also keeps number - 1 from overflowing
    // on a wild value.
    const Step* before = number > 0 ? Find(number - 1) : nullptr;
    return before != nullptr && before->kind == Step::Title;
}

// A step the story cannot go on from (a save's step the chart does not
// hold, an answer the branch does not list, a test none of whose
// conditions holds) would leave the game standing for ever: it goes back
// to the title instead.
void CStoryChart::_LeaveAtDeadEnd(IStoryChartHost& host, const char* what, int number) {
    DebugLog(SJIS("CStoryChart::Run() %s : %d タイトルへ戻ります"), what, number);
    host.ReturnToTitle();
}

void CStoryChart::_Apply(const std::vector<Effect>& effects, IStoryChartHost& host) {
    DuruZudo::CGameData* data = host.GetStoryData();
    // Effects take place in record order: "setv 7 2 addv 7 5" leaves V[7] at 7.
    for (const Effect& e : effects) {
        switch (e.kind) {
            case Effect::SetFlag:
                host.SetFlag(e.a, e.b);
                break;
            case Effect::IncFlag:
                host.IncFlag(e.a);
                break;
            case Effect::SetSeen:
                host.GetStoryConfig()->SetGlobalData(e.a, 1);
                break;
            case Effect::SetValue:
                data->SetLocalSystemData(e.a, e.b);
                break;
            case Effect::AddValue:
                data->SetLocalSystemData(e.a, DataValue::Add(data->GetLocalSystemData(e.a), e.b));
                break;
            case Effect::Marks:
                _SetMarks(e.a, e.b, host);
                break;
        }
    }
}

void CStoryChart::_SetMarks(int first, int count, IStoryChartHost& host) {
    host._ClearHiddenAnswers();
    // The loop writes only ones, so removing older marks is left to the clearing call before it.
    // For "marks 40 3" with only B[41] at 0, V[111] becomes 1.
    for (int i = 0; i < count; ++i) {
        if (host.GetStoryConfig()->GetGlobalData(first + i) == 0) host.GetStoryData()->SetLocalSystemData(kHiddenMarkSlot + i, 1);
    }
}

CStoryChart::StepEnd CStoryChart::_RunStep(const Step& step, IStoryChartHost& host) const {
    DuruZudo::CGameData* data = host.GetStoryData();
    switch (step.kind) {
        case Step::Play:
            _Apply(step.effects, host);
            host.PlayScript(step.files[0], 0, 0);
            // The counter moves on before the wait, so the next Run continues after this scenario
            // instead of playing it again.
            host.SetStep(step.next);
            return kWait;
        case Step::Choice: {
            const int n = static_cast<int>(step.images.size());
            // Only the slots in use are written: two images fill T[100] and T[101] and set V[140]
            // and V[141] to 0.
            for (int i = 0; i < n; ++i) {
                data->SetLocalSystemString(kAnswerImageSlot + i, step.images[i]);
                data->SetLocalSystemData(kAnswerIconSlot + i, 0);
            }
            data->SetLocalSystemString(kIconImageSlot, "");
            data->SetLocalSystemData(kAnswerCountSlot, n);
            host.ChangeInnerScene(step.replay ? kReplayChoice : kStoryChoice, 0, 0);
            // The counter goes to the branch while the answer is still open; the branch asks for
            // it when it runs.
            host.NextStep();
            return kWait;
        }
        case Step::Branch: {
            // The answer comes from the game data, and so from a save file:
            // an index the branch does not list is a dead end.
            const int answer = host.GetChoice();
            for (const Answer& a : step.answers) {
                if (a.index != answer) continue;
                _Apply(a.effects, host);
                host.SetStep(a.next);
                return kGoOn;
            }
            return kDeadEnd;
        }
        case Step::Test:
            for (const Condition& c : step.conditions) {
                const int right = c.againstFlag ? host.GetFlag(c.operand) : c.operand;
                if (!Compare(host.GetFlag(c.flag), c.op, right)) continue;
                _Apply(c.effects, host);
                host.SetStep(c.next);
                return kGoOn;
            }
            return kDeadEnd;
        case Step::SysTest: {
            // Read before PlayScript, so starting the script cannot change which way this step
            // goes.
            const bool set = host.GetStoryConfig()->GetGlobalData(step.index) == 1;
            if (!step.files.empty()) host.PlayScript(step.files[0], 0, 0);
            host.SetStep(set ? step.next : step.other);
            return step.files.empty() ? kGoOn : kWait;
        }
        case Step::SysPlay:
            host.PlayScript(step.files[host.GetStoryConfig()->GetGlobalData(step.index) == 1 ? 0 : 1], 0, 0);
            host.SetStep(step.next);
            return kWait;
        case Step::Jump:
            _Apply(step.effects, host);
            host.SetStep(step.next);
            return kGoOn;
        case Step::Marks:
            _SetMarks(step.index, step.count, host);
            host.SetStep(step.next);
            return kGoOn;
        case Step::Staffroll:
            // Variants 0 to 8 give scene ids 5 to 13.
            host.ChangeInnerScene(kFirstStaffroll + step.index, 1, 60);
            host.SetStep(step.next);
            return kWait;
        case Step::Title:
            host.ReturnToTitle();
            // Moves past the title step, which is how _IsGameEnd recognises that a further Run has
            // nothing to do.
            host.NextStep();
            return kWait;
        case Step::EndReplay:
            // Unlike the other waiting steps, this one does not move the counter itself.
            host._EndReplay();
            return kWait;
        case Step::TitleSkip:
            TovoGameSDK4th::Base::DebugLogInDebugMode("TITLESKIP");
            host.NextStep();
            return kGoOn;
        case Step::None:
            break;
    }
    return kWait;
}
