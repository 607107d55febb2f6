/*
 * Implements the counting behind shared callback holders: copies point to one ref_object, and the
 * last release deletes it together with its callback.
 */
#include "engine/base/Callback.h"

namespace TovoGameSDK4th::Base::Template {

function_callback_obj<void>::ref_object* NewCallbackRef() {
    return new function_callback_obj<void>::ref_object;
}

void ReleaseCallbackRef(function_callback_obj<void>::ref_object* ref) {
    if (ref == nullptr) return;
    // A count of 2 drops to 1 and the object stays; from 1 it drops to 0, and the ref_object
    // destructor then deletes the callback.
    if (--ref->count > 0) return;
    delete ref;
}

function_callback_obj<void>::function_callback_obj() : m_Ref(NewCallbackRef()) {}

function_callback_obj<void>::function_callback_obj(const function_callback_obj& other)
    : m_Ref(other.m_Ref) {
    if (m_Ref != nullptr) ++m_Ref->count;
}

function_callback_obj<void>& function_callback_obj<void>::operator=(const function_callback_obj& other) {
    // Holders that already share the object, self-assignment included, need no change to the
    // count.
    if (other.m_Ref == m_Ref) return *this;
    if (other.m_Ref != nullptr) ++other.m_Ref->count;
    ReleaseCallbackRef(m_Ref);
    m_Ref = other.m_Ref;
    return *this;
}

function_callback_obj<void>::~function_callback_obj() { ReleaseCallbackRef(m_Ref); }

void function_callback_obj<void>::SetCallback(function_callback* callback) {
    if (m_Ref == nullptr) m_Ref = NewCallbackRef();
    // Setting the same pointer again must not delete the callback that is about to be kept.
    if (m_Ref->callback == callback) return;
    delete m_Ref->callback;
    m_Ref->callback = callback;
}

}  // namespace TovoGameSDK4th::Base::Template
