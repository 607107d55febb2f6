// The one door to a Squirrel virtual machine: opening and closing it, loading
// a script file through the engine's preprocessor, calling a root-table
// function, binding member functions of engine objects as native functions
// and suspending the running script so that its owner wakes it once a frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "squirrel/squirrel.h"

namespace DuruZudo {

class CSquirrel;

// A bound native function: the member function and its object.
class ISqFuncObj {
public:
    virtual int Call() = 0;
    virtual ~ISqFuncObj() = default;
};

template <class T>
class CSqMemberFuncObj : public ISqFuncObj {
public:
    using Function = int (T::*)(CSquirrel&);
    CSqMemberFuncObj(Function function, T* target, CSquirrel* owner)
        : m_Function(function), m_Target(target), m_Owner(owner) {}
    int Call() override { return (m_Target->*m_Function)(*m_Owner); }

private:
    Function m_Function;
    T* m_Target;
    CSquirrel* m_Owner;
};

class CSquirrel {
public:
    // The files a DoFile run has read (their case-folded full paths), so each
    // is expanded once.
    using IncludedFileList = std::vector<std::string>;

    CSquirrel() = default;
    virtual ~CSquirrel() { Close(); }
    CSquirrel(const CSquirrel&) = delete;
    CSquirrel& operator=(const CSquirrel&) = delete;

    bool Open(int stackSize);
    void Close();
    bool IsOpen() const { return m_Vm != nullptr; }
    HSQUIRRELVM GetVM() const { return m_Vm; }

    bool IsSuspended();
    int Suspend();
    int WakeUp();

    // Argument i of the running native (0 = the first one written in the
    // script), only when its type is exactly the wanted one.
    bool GetBool(int i);
    int GetInteger(int i);
    float GetFloat(int i);
    std::string GetString(int i);
    void PushBool(bool value);
    void PushInteger(int value);
    void PushFloat(float value);
    void PushString(const std::string& value);

    bool CallFunction(const std::string& name);
    bool DoFile(const std::string& fileName);

    template <class T>
    void RegisterFunction(const std::string& name, typename CSqMemberFuncObj<T>::Function function, T* target) {
        if (m_Vm == nullptr) return;
        m_Functions.push_back(std::make_unique<CSqMemberFuncObj<T>>(function, target, this));
        _Bind(name, m_Functions.back().get());
    }

    // Comments removed, include lines expanded (each file once), a lone "#"
    // dropped; the text appended to `out`.  False when a file cannot be read.
    static bool Preprocess(const std::string& fileName, std::string* out, IncludedFileList* included);

private:
    static SQInteger _CallNative(HSQUIRRELVM vm);
    static void _Print(HSQUIRRELVM vm, const SQChar* format, ...);
    void _Bind(const std::string& name, ISqFuncObj* function);
    bool _Call(SQInteger top);
    void _RestoreTopWhenIdle();

    HSQUIRRELVM m_Vm = nullptr;
    std::vector<std::unique_ptr<ISqFuncObj>> m_Functions;
    // The stack top before the running call: restored once the machine is
    // idle again (a suspended call keeps its frames on the stack).
    SQInteger m_CallerTop = -1;
};

}  // namespace DuruZudo
