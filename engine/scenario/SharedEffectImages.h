// Images that the effect pictures of one manager share.  The first picture
// that asks for a set by name makes it; every later one gets the same set
// while any picture still holds it, and through the rest of the frame it
// was made in (the manager lets go of its own hold at its next update).
// So a scenario that loads one weather a hundred times in a frame reads and
// makes its images once, and each of those pictures draws the same images
// it would have made itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/graphics/Texture.h"

namespace DuruZudo {

class CSharedEffectImages {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    // The images of one set; a slot may be null (an image that did not load).
    using Set = std::vector<std::unique_ptr<ITexture>>;
    using Make = std::function<Set()>;

    // The set of the name made from `source`, made now by `make` when none
    // is alive.  `source` tells sets of different image sources apart.
    std::shared_ptr<Set> Get(const std::string& name, const void* source, const Make& make);
    // Lets go of the frame's holds: a set lives on only while a picture
    // holds it.
    void EndFrame();
    // Sets alive (tests).
    size_t GetAliveCount();

private:
    struct Entry {
        std::string name;
        const void* source;
        std::weak_ptr<Set> set;
    };

    std::vector<Entry> m_Entries;
    std::vector<std::shared_ptr<Set>> m_Held;
    TovoGameSDK4th::Base::Thread::CCriticalSection m_Lock;
};

}  // namespace DuruZudo
