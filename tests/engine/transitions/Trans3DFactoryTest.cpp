/*
 * Checks how a transition id or name becomes an effect object: the name table maps names to ids,
 * and the factory maps ids to concrete classes. One table of expected results drives the factory
 * tests, which compare dynamic types through typeid and hand each effect back to the factory. The
 * fallback test changes the fixture's settings, makes the device again and walks the same table,
 * expecting the plain fade for ids the smaller device does not get. The settings must therefore be
 * in place before the device is made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "engine/transitions/Trans3DBitmapFade.h"
#include "engine/transitions/Trans3DBlind.h"
#include "engine/transitions/Trans3DBlur.h"
#include "engine/transitions/Trans3DDissolve.h"
#include "engine/transitions/Trans3DFactory.h"
#include "engine/transitions/Trans3DFade.h"
#include "engine/transitions/Trans3DMosaic.h"
#include "engine/transitions/Trans3DRotateZoom.h"
#include "engine/transitions/Trans3DTriangleBreak.h"
#include "engine/transitions/Trans3DWave.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace DuruZudo;

// The class and draw type of every id from -1 to 55.
struct Expected {
    int id;
    const std::type_info* type;
    // Names the one draw that belongs to the effect: 0 for DrawNone, 1 for DrawOld, 2 for DrawNew,
    // 3 for DrawOldNew.
    int drawType;
};
// Rows run by id starting at -1, so the index is id + 1 (id 41 sits at index 42). The name table
// differs: there -1 comes last. The tests read the id from the row and never from its index.
const Expected kEffects[] = {
    {-1, &typeid(CTrans3DFlush), 0},
    {0, &typeid(CTrans3DNone), 0},
    {1, &typeid(CTrans3DFade), 1},
    {2, &typeid(CTrans3DBitmapFade), 1},
    {3, &typeid(CTrans3DBit1), 1},
    {4, &typeid(CTrans3DBit2), 1},
    {5, &typeid(CTrans3DBit3), 1},
    {6, &typeid(CTrans3DMosaic1), 3},
    {7, &typeid(CTrans3DMosaicFade1), 3},
    {8, &typeid(CTrans3DMosaic2), 3},
    {9, &typeid(CTrans3DMosaicFade2), 3},
    {10, &typeid(CTrans3DMosaic3), 3},
    {11, &typeid(CTrans3DMosaicFade3), 3},
    {12, &typeid(CTrans3DWave1), 1},
    {13, &typeid(CTrans3DWave2), 2},
    {14, &typeid(CTrans3DWave3), 3},
    {15, &typeid(CTrans3DWave4), 1},
    {16, &typeid(CTrans3DWave5), 2},
    {17, &typeid(CTrans3DWave6), 3},
    {18, &typeid(CTrans3DZoom1), 2},
    {19, &typeid(CTrans3DZoomFade1), 2},
    {20, &typeid(CTrans3DZoom2), 1},
    {21, &typeid(CTrans3DZoomFade2), 1},
    {22, &typeid(CTrans3DRotateZoom1), 2},
    {23, &typeid(CTrans3DRotateZoomFade1), 2},
    {24, &typeid(CTrans3DRotateZoom2), 1},
    {25, &typeid(CTrans3DRotateZoomFade2), 1},
    {26, &typeid(CTrans3DRotateZoom3), 2},
    {27, &typeid(CTrans3DRotateZoomFade3), 2},
    {28, &typeid(CTrans3DRotateZoom4), 1},
    {29, &typeid(CTrans3DRotateZoomFade4), 1},
    {30, &typeid(CTrans3DTriangleBreak1), 1},
    {31, &typeid(CTrans3DTriangleBreakFade1), 1},
    {32, &typeid(CTrans3DTriangleBreak2), 2},
    {33, &typeid(CTrans3DTriangleBreakFade2), 2},
    {34, &typeid(CTrans3DTriangleBreak3), 1},
    {35, &typeid(CTrans3DTriangleBreakFade3), 1},
    {36, &typeid(CTrans3DTriangleBreak4), 2},
    {37, &typeid(CTrans3DTriangleBreakFade4), 2},
    {38, &typeid(CTrans3DBlur1), 3},
    {39, &typeid(CTrans3DBlur2), 3},
    {40, &typeid(CTrans3DBlur3), 3},
    {41, &typeid(CTrans3DBlind1), 2},
    {42, &typeid(CTrans3DBlindFade1), 2},
    {43, &typeid(CTrans3DBlind2), 2},
    {44, &typeid(CTrans3DBlindFade2), 2},
    {45, &typeid(CTrans3DBlind3), 2},
    {46, &typeid(CTrans3DBlindFade3), 2},
    {47, &typeid(CTrans3DBlind4), 2},
    {48, &typeid(CTrans3DBlindFade4), 2},
    {49, &typeid(CTrans3DBlind5), 2},
    {50, &typeid(CTrans3DBlindFade5), 2},
    {51, &typeid(CTrans3DBlind6), 2},
    {52, &typeid(CTrans3DBlindFade6), 2},
    {53, &typeid(CTrans3DZoom3), 3},
    {54, &typeid(CTrans3DZyamiZyami1), 3},
    {55, &typeid(CTrans3DZyamiZyami2), 3},
};

// The draws an effect does not override refuse.
bool OnlyItsOwnDrawWorks(ITrans3DBase* effect) {
    const int type = effect->GetDrawType();
    // The type check comes first in each pair, so the effect's own draw is never called with these
    // null arguments; only the other three are, and each must return false. For type 2, DrawNew is
    // passed over while DrawNone, DrawOld and DrawOldNew run.
    return (type == 0 || !effect->DrawNone(nullptr, 512)) && (type == 1 || !effect->DrawOld(nullptr, nullptr, 512)) &&
           (type == 2 || !effect->DrawNew(nullptr, nullptr, 512)) &&
           (type == 3 || !effect->DrawOldNew(nullptr, nullptr, nullptr, 512));
}

TEST(Trans3DNameTableTest, HoldsEveryIdOnceInOrderWithItsName) {
    // Fatal on a mismatch, because the fixed indexes below reach 56.
    ASSERT_EQ(kTrans3DNameCount, 57);
    for (int i = 0; i < 56; ++i) EXPECT_EQ(Trans3DNameTable[i].id, i);
    EXPECT_EQ(Trans3DNameTable[56].id, -1);
    EXPECT_STREQ(Trans3DNameTable[56].name, "Trans_Flush");
    EXPECT_STREQ(Trans3DNameTable[41].name, "Trans_Blind1");
    EXPECT_STREQ(Trans3DNameTable[55].name, "Trans_ZyamiZyami2");
    for (const Trans3DName& entry : Trans3DNameTable) {
        // rfind with start 0 can match only at the very beginning, so this is a prefix test.
        EXPECT_EQ(std::string(entry.name).rfind("Trans_", 0), 0u) << entry.name;
        // The round trip also rules out duplicate names: two entries sharing one would have
        // different ids, and the lookup can return only one of them.
        EXPECT_EQ(Trans3DIdFromName(entry.name), entry.id) << entry.name;
    }
    // An unknown name gives 0, which is also the id of the first entry, so the result alone does
    // not tell a failed lookup from a real one.
    EXPECT_EQ(Trans3DIdFromName("trans_fade"), 0);  // case matters
    EXPECT_EQ(Trans3DIdFromName("Trans_Fade "), 0);
    EXPECT_EQ(Trans3DIdFromName(""), 0);
}

class Trans3DFactoryTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    // Only takes capabilities away and never puts them back, so it has to start from default
    // capabilities.
    void Configure(d3d8::Settings& settings) override {
        os::SetVideoMemoryTotal(memory);
        if (!tnl) settings.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        // The pixel shader version word with major and minor 0, meaning no pixel shaders.
        if (!shaders) settings.caps.PixelShaderVersion = 0xFFFF0000;
    }
    // Call after changing memory, tnl or shaders; a device already made keeps its old settings.
    void Remake() {
        frame.reset();
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(hwnd);
        // Without this reset a capability cleared for one case would stay cleared in the next,
        // such as the last case of the fallback test, which needs tnl back after two cases without
        // it.
        d3d8::CurrentSettings().caps = d3d8::DefaultSettings().caps;
        Configure(d3d8::CurrentSettings());
        // Made last, so that the device is created under the settings just configured.
        frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
    }
    // The class the factory makes for the id.
    const std::type_info& Make(int id) {
        ITrans3DBase* effect = factory.Create(id);
        // The type_info lives until the program ends, so the reference stays valid after the
        // effect is released. The effect must not be null, since typeid would throw.
        const std::type_info& made = typeid(*effect);
        factory.Release(effect);
        return made;
    }

    // GoogleTest builds a new fixture object for each test, so changes to these three do not carry
    // over to the next one.
    uint32_t memory = os::kDefaultVideoMemoryBytes;
    bool tnl = true;
    bool shaders = true;
    CTrans3DFactory factory;
};

TEST_F(Trans3DFactoryTest, EveryIdMakesItsOwnEffect) {
    ASSERT_EQ(std::size(kEffects), 57u);
    for (const Expected& e : kEffects) {
        ITrans3DBase* effect = factory.Create(e.id);
        ASSERT_NE(effect, nullptr) << e.id;
        EXPECT_EQ(typeid(*effect), *e.type) << e.id << " made " << typeid(*effect).name();
        EXPECT_EQ(effect->GetDrawType(), e.drawType) << e.id;
        EXPECT_TRUE(OnlyItsOwnDrawWorks(effect)) << e.id;
        factory.Release(effect);
    }
    // Every effect is its own class.
    for (const Expected& a : kEffects) {
        // Compares the expected types, not new effects; together with the loop above, which ties
        // each id to its type, it shows that no two ids share a class.
        for (const Expected& b : kEffects) {
            if (a.id != b.id) {
                EXPECT_NE(*a.type, *b.type) << a.id << " " << b.id;
            }
        }
    }
    // Neither making the effects nor the refused draws may write to the log.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Trans3DFactoryTest, IdsOutsideTheTableAndZeroMakeNone) {
    // Covers both sides of the id range, one step out (-2 and 56) and far out. Of the negative ids
    // tried in this test, only -1 has an effect of its own.
    for (int id : {0, 56, -2, 1000, INT32_MIN}) EXPECT_EQ(Make(id), typeid(CTrans3DNone)) << id;
    EXPECT_EQ(Make(-1), typeid(CTrans3DFlush));
    EXPECT_EQ(Make(1), typeid(CTrans3DFade));
    // Has no expectation; the call only has to return when given null.
    factory.Release(nullptr);
}

// Which ids a small device gets as a fade.
TEST_F(Trans3DFactoryTest, SmallDevicesFallBackToTheFade) {
    struct Case {
        uint32_t memory;
        bool tnl, shaders;
        // These ids depend on memory alone: 0x2800000 bytes (40 MiB) still gives the fade, one
        // byte more gives the real effect.
        bool memoryIdsFade;  // 2, 54, 55
        // These need both conditions to fade: no hardware transform and lighting, and memory at or
        // below the same limit. The fourth case lacks tnl but has one byte more than the limit, so
        // they keep their own classes.
        bool tnlIdsFade;     // 6..11, 38..40
    };
    const Case cases[] = {
        {0x2800001, true, true, false, false}, {0x2800000, true, true, true, false},
        {0x2800000, false, true, true, true},  {0x2800001, false, true, false, false},
        {0x10000000, true, false, true, false},  // without pixel shaders the memory reads 32 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " tnl " << c.tnl << " shaders " << c.shaders);
        memory = c.memory;
        tnl = c.tnl;
        shaders = c.shaders;
        Remake();
        for (const Expected& e : kEffects) {
            const bool memoryId = e.id == 2 || e.id == 54 || e.id == 55;
            const bool tnlId = (e.id >= 6 && e.id <= 11) || (e.id >= 38 && e.id <= 40);
            // With 0x2800000 bytes and tnl present, id 54 is expected as the fade, while id 6
            // remains CTrans3DMosaic1.
            const bool fades = (memoryId && c.memoryIdsFade) || (tnlId && c.tnlIdsFade);
            EXPECT_EQ(Make(e.id), fades ? typeid(CTrans3DFade) : *e.type) << e.id;
        }
    }
}

}  // namespace
