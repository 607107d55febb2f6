// Bound callbacks and their shared, reference-counted holder.
#pragma once

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Template {

class function_callback {
public:
    virtual void Invoke() = 0;
    virtual ~function_callback() = default;
    // Rebinds the object a member callback calls; a free function has none.
    virtual void inner_bind(void* object) {
        (void)object;
        DebugLog("%s", SJIS("function_callback::inner_bind() グローバルな関数に対してbindは行えない"));
    }
};

// A callback that returns nothing.
class function_callback_v : public function_callback {};

// (object, member function without arguments).
template <class T>
class function_callback_vm0 : public function_callback_v {
public:
    using Method = void (T::*)();
    function_callback_vm0(T* object, Method method) : m_Object(object), m_Method(method) {}

    void Invoke() override {
        if (m_Object != nullptr && m_Method != nullptr) (m_Object->*m_Method)();
    }
    void inner_bind(void* object) override { m_Object = static_cast<T*>(object); }

private:
    T* m_Object;
    Method m_Method;
};

// Makes a member callback; the caller hands it on to a holder, which owns it.
template <class T>
function_callback* MakeCallback(T* object, void (T::*method)()) {
    return new function_callback_vm0<T>(object, method);
}

template <class R>
class function_callback_obj;

// The shared holder of one callback.  Copies share one ref_object; the last
// holder released deletes it with its callback.  The count is a plain int:
// holders are copied and released only under their owner's lock.
template <>
class function_callback_obj<void> {
public:
    struct ref_object {
        function_callback* callback = nullptr;
        int count = 1;
        ~ref_object() { delete callback; }
    };

    function_callback_obj();
    explicit function_callback_obj(function_callback* callback) : function_callback_obj() {
        SetCallback(callback);
    }
    function_callback_obj(const function_callback_obj& other);
    function_callback_obj& operator=(const function_callback_obj& other);
    ~function_callback_obj();

    // Replaces the callback of every holder sharing this reference; the
    // previous one is deleted.
    void SetCallback(function_callback* callback);
    bool HasCallback() const { return m_Ref != nullptr && m_Ref->callback != nullptr; }
    void Invoke() const {
        if (HasCallback()) m_Ref->callback->Invoke();
    }
    int GetRefCount() const { return m_Ref != nullptr ? m_Ref->count : 0; }

private:
    ref_object* m_Ref;
};

// A new ref_object with count 1 and no callback.
function_callback_obj<void>::ref_object* NewCallbackRef();
// Drops one reference; the last one deletes the object and its callback.
void ReleaseCallbackRef(function_callback_obj<void>::ref_object* ref);

}  // namespace TovoGameSDK4th::Base::Template
