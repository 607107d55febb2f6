// The message layer on the headless device: an 800 x 600 screen, the keys of
// init.ini set by the test, and pictures made here (a window frame, a plate,
// a button sheet of 2 x 5 cells, a hover strip, a wait-mark strip, choice
// plates).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/ConfigData.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace msgtest {

// One colour everywhere.
inline gloam::testing::BmpSpec Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    gloam::testing::BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colour = [=](int, int) { return gloam::testing::Bgr{b, g, r}; };
    return spec;
}

class MessageLayerTest : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        Init().Clear();
        frameFile = PutBmp("frame", Flat(800, 200, 0, 0, 200));
        plateFile = PutBmp("plate", Flat(400, 40, 0, 200, 0));
        markFile = PutBmp("mark", Flat(64, 16, 200, 200, 200));
        // Column c, row r: red 40 c + 40 r.
        gloam::testing::BmpSpec sheet;
        sheet.width = 32;
        sheet.height = 40;
        sheet.colour = [](int x, int y) {
            return gloam::testing::Bgr{0, 0, static_cast<uint8_t>(40 * (x / 16) + 40 * (y / 8))};
        };
        sheetFile = PutBmp("sheet", sheet);
        hoverFile = PutBmp("hover", Flat(64, 16, 250, 250, 0));
    }
    void TearDown() override {
        Init().Clear();
        cwd.reset();
        TextureFixtureT::TearDown();
    }
    static TovoGameSDK4th::Base::AppFrame::CInitializerScript& Init() {
        return TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    }
    void Keys(const std::vector<std::pair<std::string, std::string>>& keys) {
        for (const auto& [k, v] : keys) Init().Add(k, v);
    }
    // The system data with the window size of the keys and default settings.
    std::unique_ptr<DuruZudo::CConfigData> MakeConfig() {
        Keys({{"WindowWidth", "800"}, {"WindowHeight", "600"}});
        auto config = std::make_unique<DuruZudo::CConfigData>();
        config->ResetSystemValues();
        return config;
    }
    // cfg\<name> with `text`, read from the fixture's folder.
    void PutCfg(const std::string& name, const std::string& text) {
        dir.Write("cfg/" + name, text);
        if (cwd == nullptr) cwd = std::make_unique<ScopedCurrentDirectory>(dir.Path());
    }
    // A record of the button file on the sheet, with an optional hover part.
    std::string ButtonRecord(const std::string& group, const std::string& function, int type, int x, int y,
                             int column, bool hover = false, int hoverX = 0, int hoverKind = 0) const {
        std::string r = group + "\n" + function + "\n" + sheetFile + "\n" + std::to_string(type) + "\n" +
                        std::to_string(x) + " " + std::to_string(y) + "\n2 5\n";
        for (int row = 0; row < 5; ++row) r += std::to_string(column) + " " + std::to_string(row) + "\n";
        if (hover) r += hoverFile + "\n" + std::to_string(hoverX) + " 100\n4 1\n0 0\n" + std::to_string(hoverKind) + "\n";
        return r + "##\n";
    }

    std::string frameFile, plateFile, markFile, sheetFile, hoverFile;
    std::unique_ptr<ScopedCurrentDirectory> cwd;
};

}  // namespace msgtest
