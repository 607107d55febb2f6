// The base through which every Direct3D resource finds the device of the
// calling thread's application window.
#pragma once

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class CD3DDeviceCaps;

class CD3DDeviceReference {
public:
    virtual ~CD3DDeviceReference() = default;
    // The device of the current application window, or null.
    static CD3DDevice* GetDevice();
    // Its capabilities, or null.
    static CD3DDeviceCaps* GetDeviceCaps();
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
