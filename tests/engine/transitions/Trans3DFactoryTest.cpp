#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/transitions/Trans3DFactory.h"
#include "engine/transitions/Trans3DFade.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace DuruZudo;

enum class Made { None, Fade, Flush, Other };

Made Kind(ITrans3DBase* effect) {
    if (dynamic_cast<CTrans3DNone*>(effect)) return Made::None;
    if (dynamic_cast<CTrans3DFade*>(effect)) return Made::Fade;
    if (dynamic_cast<CTrans3DFlush*>(effect)) return Made::Flush;
    return Made::Other;
}

TEST(Trans3DNameTableTest, HoldsEveryIdOnceInOrderWithItsName) {
    ASSERT_EQ(kTrans3DNameCount, 57);
    for (int i = 0; i < 56; ++i) EXPECT_EQ(Trans3DNameTable[i].id, i);
    EXPECT_EQ(Trans3DNameTable[56].id, -1);
    EXPECT_STREQ(Trans3DNameTable[56].name, "Trans_Flush");
    EXPECT_STREQ(Trans3DNameTable[41].name, "Trans_Blind1");
    EXPECT_STREQ(Trans3DNameTable[55].name, "Trans_ZyamiZyami2");
    for (const Trans3DName& entry : Trans3DNameTable) {
        EXPECT_EQ(std::string(entry.name).rfind("Trans_", 0), 0u) << entry.name;
        EXPECT_EQ(Trans3DIdFromName(entry.name), entry.id) << entry.name;
    }
    EXPECT_EQ(Trans3DIdFromName("trans_fade"), 0);  // case matters
    EXPECT_EQ(Trans3DIdFromName("Trans_Fade "), 0);
    EXPECT_EQ(Trans3DIdFromName(""), 0);
}

class Trans3DFactoryTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    void Configure(d3d8::Settings& settings) override {
        os::SetVideoMemoryTotal(memory);
        if (!tnl) settings.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        if (!shaders) settings.caps.PixelShaderVersion = 0xFFFF0000;
    }
    void Remake() {
        frame.reset();
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(hwnd);
        d3d8::CurrentSettings().caps = d3d8::DefaultSettings().caps;
        Configure(d3d8::CurrentSettings());
        frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
    }
    Made Make(int id) {
        ITrans3DBase* effect = factory.Create(id);
        const Made made = Kind(effect);
        factory.Release(effect);
        return made;
    }

    uint32_t memory = os::kDefaultVideoMemoryBytes;
    bool tnl = true;
    bool shaders = true;
    CTrans3DFactory factory;
};

TEST_F(Trans3DFactoryTest, IdsOutsideTheTableAndZeroMakeNone) {
    for (int id : {0, 56, -2, 1000, INT32_MIN}) EXPECT_EQ(Make(id), Made::None) << id;
    EXPECT_EQ(Make(-1), Made::Flush);
    EXPECT_EQ(Make(1), Made::Fade);
    factory.Release(nullptr);
}

// Which ids a small device gets as a fade.
TEST_F(Trans3DFactoryTest, SmallDevicesFallBackToTheFade) {
    struct Case {
        uint32_t memory;
        bool tnl, shaders;
        bool memoryIdsFade;  // 2, 54, 55
        bool tnlIdsFade;     // 6..11, 38..40
    };
    const Case cases[] = {
        {0x2800001, true, true, false, false}, {0x2800000, true, true, true, false},
        {0x2800000, false, true, true, true},  {0x2800001, false, true, false, false},
        {0x10000000, true, false, true, false},  // without pixel shaders the memory reads 32 bytes
    };
    log.Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " tnl " << c.tnl << " shaders " << c.shaders);
        memory = c.memory;
        tnl = c.tnl;
        shaders = c.shaders;
        Remake();
        for (int id : {2, 54, 55}) {
            log.Clear();
            EXPECT_EQ(Make(id), Made::Fade);
            // Only the effect itself (not built yet) says so.
            EXPECT_EQ(log.Lines().size(), c.memoryIdsFade ? 0u : 1u) << id;
        }
        for (int id : {6, 11, 38, 40}) {
            log.Clear();
            EXPECT_EQ(Make(id), Made::Fade);
            EXPECT_EQ(log.Lines().size(), c.tnlIdsFade ? 0u : 1u) << id;
        }
    }
}

}  // namespace
