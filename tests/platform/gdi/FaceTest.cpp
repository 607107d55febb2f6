// Face names to font files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "tests/support/FontSetup.h"

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::canonical(path).filename().string();
}

struct FaceCase {
    const char* utf8Name;
    const char* latinName;
    const char* file;
    const char* family;
    bool fixedPitch;
};

// The Japanese system faces: fontconfig alone answers these with a Latin
// face, so each must land on its own IPA font, fixed and proportional apart.
TEST(FaceLookup, SystemFacesMapToTheIpaFonts) {
    const FaceCase cases[] = {
        {"ＭＳ ゴシック", "MS Gothic", "ipag.ttf", "IPAGothic", true},
        {"ＭＳ Ｐゴシック", "MS PGothic", "ipagp.ttf", "IPAPGothic", false},
        {"ＭＳ 明朝", "MS Mincho", "ipam.ttf", "IPAMincho", true},
        {"ＭＳ Ｐ明朝", "MS PMincho", "ipamp.ttf", "IPAPMincho", false},
    };
    for (const FaceCase& c : cases) {
        for (const std::string& name : {os::Utf8ToSjis(c.utf8Name), std::string(c.latinName)}) {
            SCOPED_TRACE(c.latinName);
            const gdi::FaceInfo info = gdi::LookUpFace(name);
            ASSERT_FALSE(info.file.empty());
            EXPECT_EQ(FileName(info.file), c.file);
            EXPECT_EQ(info.family, c.family);
            EXPECT_EQ(info.fixedPitch, c.fixedPitch);
            EXPECT_FALSE(info.fallback);
            // The IPA fonts have no bold: bold keeps the file (and is synthesised).
            const gdi::FaceInfo bold = gdi::LookUpFace(name, true);
            EXPECT_EQ(FileName(bold.file), c.file);
            EXPECT_FALSE(bold.boldFace);
        }
    }
}

TEST(FaceLookup, MissingFaceFallsBackToAJapaneseFace) {
    testing::internal::CaptureStderr();
    const gdi::FaceInfo info = gdi::LookUpFace("No Such Face Anywhere");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(info.fallback);
    ASSERT_FALSE(info.file.empty());
    EXPECT_EQ(info.family.rfind("IPA", 0), 0u) << info.family;
    EXPECT_NE(log.find("No Such Face Anywhere"), std::string::npos) << log;
}

// Under a set-up of its own (in a process of its own: fontconfig reads its
// set-up once), a missing face looks for Japanese by language first; with
// none to be had the answer says so and the face falls back to the text
// face, not to the face of mathematical symbols.
TEST(FaceLookupDeathTest, AMissingFaceFallsBackByLanguageThenToATextFace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty() || installed.math.empty() || installed.japanese.empty())
        GTEST_SKIP() << "DejaVu Sans, DejaVu Math TeX Gyre or IPA Gothic is missing";
    struct Case {
        const char* name;
        std::vector<std::string> fonts;
        const char* answer;
    } cases[] = {{"latin and math", {installed.math, installed.latin}, "japanese 0 face DejaVu Sans"},
                 {"with Japanese", {installed.math, installed.latin, installed.japanese}, "japanese 1 face IPAGothic"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string setup = gloam::testing::WriteFontSetup(dir, c.fonts);
        EXPECT_EXIT(
            {
                setenv("FONTCONFIG_FILE", setup.c_str(), 1);
                const bool japanese = gdi::HasJapaneseFace();
                const gdi::FaceInfo info = gdi::LookUpFace(os::Utf8ToSjis("ＭＳ Ｐゴシック"));
                std::fprintf(stderr, "japanese %d face %s\n", japanese ? 1 : 0, info.family.c_str());
                std::filesystem::remove_all(dir.Path());  // the child ends without destructors
                std::exit(info.fallback ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), c.answer);
    }
}

TEST(FaceLookup, InstalledLatinFaceIsUsedAsIs) {
    const gdi::FaceInfo info = gdi::LookUpFace("DejaVu Sans");
    EXPECT_FALSE(info.fallback);
    EXPECT_EQ(info.family, "DejaVu Sans");
}

}  // namespace
