/*
 * Passes each keyboard call on to an owned device, by default a CKeyboardWin32API. Device() checks
 * availability at every call and yields null for a missing or unavailable device, which
 * ForwardToDevice turns into false or 0. For GetState that 0 equals kUp.
 */
#include "engine/base/Keyboard.h"

#include "engine/base/KeyboardWin32API.h"

namespace TovoGameSDK4th::Base::Input {

CKeyboard::CKeyboard() : m_Device(std::make_unique<CKeyboardWin32API>()) {}

CKeyboard::CKeyboard(IKeyboard* device) : m_Device(device) {}

CKeyboard::~CKeyboard() = default;

// Goes to the device directly, since Device() itself calls this method and forwarding through it
// would recurse without end.
bool CKeyboard::IsAvailable() { return m_Device != nullptr && m_Device->IsAvailable(); }

bool CKeyboard::Update() { return ForwardToDevice(Device(), &IKeyboard::Update); }
bool CKeyboard::IsPress(int code) { return ForwardToDevice(Device(), &IKeyboard::IsPress, code); }
bool CKeyboard::IsPush(int code) { return ForwardToDevice(Device(), &IKeyboard::IsPush, code); }
bool CKeyboard::IsRelease(int code) { return ForwardToDevice(Device(), &IKeyboard::IsRelease, code); }
int CKeyboard::GetState(int code) { return ForwardToDevice(Device(), &IKeyboard::GetState, code); }
void CKeyboard::Lock(int ms) { ForwardToDevice(Device(), &IKeyboard::Lock, ms); }
void CKeyboard::LockFrames(int polls) { ForwardToDevice(Device(), &IKeyboard::LockFrames, polls); }
bool CKeyboard::IsLocked() { return ForwardToDevice(Device(), &IKeyboard::IsLocked); }

}  // namespace TovoGameSDK4th::Base::Input
