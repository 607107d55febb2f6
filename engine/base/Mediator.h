// The owner link of a part: scenes reach the application, inner scenes the
// adventure scene, translators and window parts their managers.
#pragma once

namespace TovoGameSDK4th::Base::Template {

template <class T>
class mediator {
public:
    void Set(T* owner) { m_Owner = owner; }
    T* Get() const { return m_Owner; }

private:
    T* m_Owner = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Template
