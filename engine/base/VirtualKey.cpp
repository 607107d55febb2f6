/*
 * Binds virtual keys to device codes and answers queries by asking the bound devices at call time,
 * so no key state is stored here. The three public queries differ only in the member pointer they
 * hand to Any.
 */
#include "engine/base/VirtualKey.h"

namespace TovoGameSDK4th::Base::Input {
namespace {

bool IsKey(int key) { return key >= 0 && key < CVirtualKey::kKeys; }

}  // namespace

void CVirtualKey::Bind(int key, IKeyBase* device, int code) {
    if (!IsKey(key) || device == nullptr) return;
    std::vector<Binding>& list = m_Bindings[key];
    // A key may hold several codes of one device; only an exact repeat of the pair is dropped.
    for (const Binding& b : list) {
        if (b.device == device && b.code == code) return;
    }
    list.push_back({device, code});
}

bool CVirtualKey::Any(int key, bool (IKeyBase::*query)(int)) {
    if (!IsKey(key)) return false;
    for (const Binding& b : m_Bindings[key]) {
        if ((b.device->*query)(b.code)) return true;
    }
    return false;
}

bool CVirtualKey::IsPress(int key) { return Any(key, &IKeyBase::IsPress); }
bool CVirtualKey::IsPush(int key) { return Any(key, &IKeyBase::IsPush); }
bool CVirtualKey::IsRelease(int key) { return Any(key, &IKeyBase::IsRelease); }

}  // namespace TovoGameSDK4th::Base::Input
