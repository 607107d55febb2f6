/*
 * Runs scripts on a Squirrel machine. A file is first flattened into one text by a byte scanner
 * that calls itself again for includes, then compiled and called with the root table as its this;
 * named functions are called the same way. A script may suspend inside a call, so the stack top
 * from before the call is put back only when a later wake-up leaves the machine idle. Native
 * functions find their C++ object through a user pointer bound to the closure.
 */
#include "engine/scriptframe/Squirrel.h"

#include <cstdarg>
#include <cstdio>

#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "squirrel/sqstdaux.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;

namespace {

// Index 1 holds the this object of the call.
constexpr SQInteger kArgumentBase = 2;  // script argument 0 lies at stack index 2

bool ReadWholeFile(const std::string& fileName, std::string* bytes) {
    TovoGameSDK4th::Base::File::CFile file;
    if (file.Open(fileName) != 1) return false;
    const uint32_t size = file.GetSize();
    bytes->assign(size, '\0');
    // An empty file counts as read.
    const bool ok = size == 0 || file.Read(bytes->data(), 1, size) == size;
    file.Close();
    return ok;
}

// The include-once key: the full path, case-folded (file names of this game
// are matched without regard to letter case).
std::string IncludeKey(const std::string& fileName) {
    std::string full = Aux::GetFullPath(fileName);
    if (full.empty()) full = fileName;
    return Aux::ToLowerString(full);
}

// A relative name starts from the folder of the including file, so nested includes resolve from
// their own place and not from the working directory.
std::string ResolveInclude(const std::string& includer, const std::string& name) {
    if (Aux::IsAbsolutePath(name)) return name;
    std::string folder, file;
    Aux::SplitPath(Aux::GetFullPath(includer), &folder, &file);
    return Aux::RemoveDoubleBackslash(folder + "\\" + name);
}

// One pass over a file's bytes.  Every scan checks the end of the buffer.
class CPreprocessScanner {
public:
    CPreprocessScanner(const std::string& fileName, const std::string& text, std::string* out,
                       CSquirrel::IncludedFileList* included)
        : m_FileName(fileName), m_Text(text), m_Out(out), m_Included(included) {}

    bool Run() {
        while (m_Pos < m_Text.size()) {
            if (!_Step()) return false;
        }
        return true;
    }

private:
    // Gives 0 past the end, so looking one byte ahead needs no check of its own.
    uint8_t _At(size_t i) const { return i < m_Text.size() ? uint8_t(m_Text[i]) : 0; }
    // Length of the character at i: 2 for a lead byte with its trail byte.
    size_t _CharLength(size_t i) const {
        // A lead byte at the very end counts as one byte, so no scan steps past the text.
        return Aux::IsSJISLeadByte(_At(i)) && i + 1 < m_Text.size() ? 2 : 1;
    }

    bool _Step() {
        const uint8_t c = _At(m_Pos);
        // A two-byte character is copied whole, so its trail byte is never tested as a comment or
        // directive sign.
        if (Aux::IsSJISLeadByte(c)) {
            const size_t length = _CharLength(m_Pos);
            m_Out->append(m_Text, m_Pos, length);
            m_Pos += length;
            return true;
        }
        if (c == '/' && _At(m_Pos + 1) == '/') {
            _SkipLineComment();
            return true;
        }
        if (c == '/' && _At(m_Pos + 1) == '*') {
            _SkipBlockComment();
            return true;
        }
        if (c == '#') return _Hash();
        m_Out->push_back(char(c));
        ++m_Pos;
        return true;
    }

    void _SkipLineComment() {
        size_t i = m_Pos + 2;
        while (i < m_Text.size() && m_Text[i] != '\n') i += _CharLength(i);
        // The line break goes with the comment: "a // x", a line break and "b" come out as "a b".
        m_Pos = i < m_Text.size() ? i + 1 : m_Text.size();
    }

    void _SkipBlockComment() {
        size_t i = m_Pos + 2;
        while (i < m_Text.size() && !(m_Text[i] == '*' && _At(i + 1) == '/')) i += _CharLength(i);
        // A comment that is never closed takes the rest of the file.
        m_Pos = i < m_Text.size() ? i + 2 : m_Text.size();
    }

    bool _Hash() {
        static constexpr char kInclude[] = "#include";
        constexpr size_t kLength = sizeof(kInclude) - 1;
        // Only the "#" goes; the letters after it are then copied as ordinary text.
        if (m_Text.compare(m_Pos, kLength, kInclude) != 0 || m_Pos + kLength >= m_Text.size()) {
            ++m_Pos;  // a lone "#" is dropped
            return true;
        }
        size_t i = m_Pos + kLength;
        while (i < m_Text.size() && m_Text[i] != '"' && m_Text[i] != '<') i += _CharLength(i);
        std::string name;
        if (i < m_Text.size()) ++i;
        // Either closing sign ends the name, whichever sign opened it.
        while (i < m_Text.size() && m_Text[i] != '"' && m_Text[i] != '>') {
            const size_t length = _CharLength(i);
            name.append(m_Text, i, length);
            i += length;
        }
        m_Pos = i < m_Text.size() ? i + 1 : m_Text.size();
        if (name.empty()) {
            TovoGameSDK4th::Base::DebugLog("#include without a file name in %s", m_FileName.c_str());
            return false;
        }
        // The nested pass appends to the same output, so the included text lands where the
        // directive stood. A failure at any depth ends all the outer passes too.
        return CSquirrel::Preprocess(ResolveInclude(m_FileName, name), m_Out, m_Included);
    }

    // References are enough here: the scanner lives only for the one Run call in Preprocess, and
    // both strings outlast it.
    const std::string& m_FileName;
    const std::string& m_Text;
    std::string* m_Out;
    CSquirrel::IncludedFileList* m_Included;
    size_t m_Pos = 0;
};

}  // namespace

bool CSquirrel::Preprocess(const std::string& fileName, std::string* out, IncludedFileList* included) {
    const std::string key = IncludeKey(fileName);
    for (const std::string& seen : *included) {
        if (seen == key) return true;
    }
    // Recorded before the file is scanned, so files that include each other do not recurse for
    // ever.
    included->push_back(key);
    std::string text;
    if (!ReadWholeFile(fileName, &text)) {
        TovoGameSDK4th::Base::DebugLog("script file not found: %s", fileName.c_str());
        return false;
    }
    return CPreprocessScanner(fileName, text, out, included).Run();
}

// ---- the machine ----

bool CSquirrel::Open(int stackSize) {
    // Closing also frees the bound native functions, so they have to be registered again after
    // each Open.
    Close();
    m_Vm = sq_open(stackSize);
    if (m_Vm == nullptr) return false;
    sqstd_seterrorhandlers(m_Vm);
    sq_setprintfunc(m_Vm, &CSquirrel::_Print);
    return true;
}

void CSquirrel::Close() {
    // The machine goes before the function objects, because its closures hold raw pointers to
    // them.
    if (m_Vm != nullptr) sq_close(m_Vm);
    m_Vm = nullptr;
    m_Functions.clear();
    m_CallerTop = -1;
}

bool CSquirrel::IsSuspended() { return m_Vm != nullptr && sq_getvmstate(m_Vm) == SQ_VMSTATE_SUSPENDED; }

int CSquirrel::Suspend() {
    if (m_Vm == nullptr) return -1;
    if (IsSuspended()) return 0;
    // Squirrel suspends only when the running native returns this value, so the bound function has
    // to pass it on as its own result.
    return int(sq_suspendvm(m_Vm));
}

int CSquirrel::WakeUp() {
    if (m_Vm == nullptr) return -1;
    if (!IsSuspended()) return 0;
    const int result = int(sq_wakeupvm(m_Vm, SQTrue, SQTrue, SQTrue, SQFalse));
    // Does nothing if the script has suspended again; the recorded top then waits for the next
    // wake-up.
    _RestoreTopWhenIdle();
    return result;
}

void CSquirrel::_RestoreTopWhenIdle() {
    // A negative m_CallerTop means that no suspended call is waiting for its stack to be restored.
    if (m_Vm == nullptr || IsSuspended() || m_CallerTop < 0) return;
    sq_settop(m_Vm, m_CallerTop);
    m_CallerTop = -1;
}

// ---- arguments and results ----

bool CSquirrel::GetBool(int i) {
    SQBool value = SQFalse;
    if (m_Vm == nullptr || sq_gettype(m_Vm, i + kArgumentBase) != OT_BOOL) return false;
    sq_getbool(m_Vm, i + kArgumentBase, &value);
    return value != SQFalse;
}

int CSquirrel::GetInteger(int i) {
    SQInteger value = 0;
    if (m_Vm == nullptr || sq_gettype(m_Vm, i + kArgumentBase) != OT_INTEGER) return 0;
    sq_getinteger(m_Vm, i + kArgumentBase, &value);
    return int(value);
}

float CSquirrel::GetFloat(int i) {
    SQFloat value = 0.0f;
    // Integers are not converted: a script that passes 1 instead of 1.0 gets 0.0f.
    if (m_Vm == nullptr || sq_gettype(m_Vm, i + kArgumentBase) != OT_FLOAT) return 0.0f;
    sq_getfloat(m_Vm, i + kArgumentBase, &value);
    return float(value);
}

std::string CSquirrel::GetString(int i) {
    const SQChar* value = nullptr;
    if (m_Vm == nullptr || sq_gettype(m_Vm, i + kArgumentBase) != OT_STRING) return {};
    if (SQ_FAILED(sq_getstring(m_Vm, i + kArgumentBase, &value)) || value == nullptr) return {};
    // Built with the stored length, so zero bytes inside the string survive.
    return std::string(value, size_t(sq_getsize(m_Vm, i + kArgumentBase)));
}

void CSquirrel::PushBool(bool value) {
    if (m_Vm != nullptr) sq_pushbool(m_Vm, value ? SQTrue : SQFalse);
}

void CSquirrel::PushInteger(int value) {
    if (m_Vm != nullptr) sq_pushinteger(m_Vm, value);
}

void CSquirrel::PushFloat(float value) {
    if (m_Vm != nullptr) sq_pushfloat(m_Vm, value);
}

void CSquirrel::PushString(const std::string& value) {
    if (m_Vm != nullptr) sq_pushstring(m_Vm, value.c_str(), SQInteger(value.size()));
}

// ---- calls ----

bool CSquirrel::_Call(SQInteger top) {
    // The closure to call already lies on top of the stack; the root table pushed over it becomes
    // its this.
    sq_pushroottable(m_Vm);
    // No result is kept. A runtime error goes to the handlers set in Open and does not change what
    // this method returns.
    sq_call(m_Vm, 1, SQFalse, SQTrue);
    if (IsSuspended()) {
        // The suspended frames still lie above this top, so cutting the stack now would destroy
        // them; _RestoreTopWhenIdle does it later.
        m_CallerTop = top;
        return true;
    }
    sq_settop(m_Vm, top);
    return true;
}

bool CSquirrel::CallFunction(const std::string& name) {
    if (m_Vm == nullptr) return false;
    const SQInteger top = sq_gettop(m_Vm);
    sq_pushroottable(m_Vm);
    sq_pushstring(m_Vm, name.c_str(), SQInteger(name.size()));
    // A script need not define the function: a missing name just restores the stack and counts as
    // success.
    if (SQ_FAILED(sq_get(m_Vm, -2))) {
        sq_settop(m_Vm, top);
        return true;
    }
    return _Call(top);
}

bool CSquirrel::DoFile(const std::string& fileName) {
    if (m_Vm == nullptr) return false;
    // A new list for each run, so a file read by an earlier DoFile is expanded again.
    IncludedFileList included;
    std::string text;
    if (!Preprocess(fileName, &text, &included)) return false;
    const SQInteger top = sq_gettop(m_Vm);
    // Error messages carry this file's name, but their line numbers count lines of the flattened
    // text.
    if (SQ_FAILED(sq_compilebuffer(m_Vm, text.c_str(), SQInteger(text.size()), fileName.c_str(), SQTrue))) {
        sq_settop(m_Vm, top);
        return false;
    }
    return _Call(top);
}

// ---- natives ----

void CSquirrel::_Bind(const std::string& name, ISqFuncObj* function) {
    sq_pushroottable(m_Vm);
    sq_pushstring(m_Vm, name.c_str(), SQInteger(name.size()));
    sq_pushuserpointer(m_Vm, function);
    // Takes the user pointer off the stack as the closure's one free variable. Table, name and
    // closure remain, which puts the table at -3 for sq_newslot.
    sq_newclosure(m_Vm, &CSquirrel::_CallNative, 1);
    sq_newslot(m_Vm, -3, SQFalse);
    sq_pop(m_Vm, 1);
}

SQInteger CSquirrel::_CallNative(HSQUIRRELVM vm) {
    // Squirrel pushes free variables after the arguments, so the bound pointer is on top however
    // many arguments the script passed.
    const SQInteger top = sq_gettop(vm);
    if (sq_gettype(vm, top) != OT_USERPOINTER) return sq_throwerror(vm, "invalid this pointer");
    SQUserPointer pointer = nullptr;
    if (SQ_FAILED(sq_getuserpointer(vm, top, &pointer)) || pointer == nullptr) {
        return sq_throwerror(vm, "invalid get this pointer");
    }
    // The member function's int goes straight to Squirrel: 1 with a return value pushed, 0 without
    // one, negative for an error or a suspension.
    return static_cast<ISqFuncObj*>(pointer)->Call();
}

void CSquirrel::_Print(HSQUIRRELVM, const SQChar* format, ...) {
    if (!TovoGameSDK4th::Base::IsDebugWindowEnabled()) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 2047 bytes and the closing zero.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    TovoGameSDK4th::Base::DebugOutput(line.c_str());
}

}  // namespace DuruZudo
