// The processor's features, read once.
#pragma once

#include <cstdint>
#include <string>

namespace TovoGameSDK4th::Base::Auxiliary {

class CCPUID {
public:
    // Each value is a separate bit, so m_Features can hold any combination: MMX with SSE is 3.
    enum : uint32_t { MMX = 1, SSE = 2, SSE2 = 4, AMD3DNOW = 8, AMD3DNOWEXT = 16 };

    static CCPUID* GetInstance();
    CCPUID();
    virtual ~CCPUID() = default;

    uint32_t GetCPUFeatures() const { return m_Features; }
    const std::string& GetVendor() const { return m_Vendor; }
    const std::string& GetBrand() const { return m_Brand; }

private:
    // Stays 0, with both texts empty, when os::HasCpuid returns false.
    uint32_t m_Features = 0;
    std::string m_Vendor;
    std::string m_Brand;
};

}  // namespace TovoGameSDK4th::Base::Auxiliary
