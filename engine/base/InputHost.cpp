#include "engine/base/InputHost.h"

#include <atomic>

namespace TovoGameSDK4th::Base::Input {
namespace {

std::atomic<InputHostResolver>& Resolver() {
    static std::atomic<InputHostResolver> resolver{nullptr};
    return resolver;
}

}  // namespace

void SetInputHostResolver(InputHostResolver resolver) { Resolver().store(resolver); }

InputHost GetInputHost() {
    const InputHostResolver resolver = Resolver().load();
    return resolver != nullptr ? resolver() : InputHost{};
}

}  // namespace TovoGameSDK4th::Base::Input
