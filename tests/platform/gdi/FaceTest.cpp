// Face names to font files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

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

TEST(FaceLookup, InstalledLatinFaceIsUsedAsIs) {
    const gdi::FaceInfo info = gdi::LookUpFace("DejaVu Sans");
    EXPECT_FALSE(info.fallback);
    EXPECT_EQ(info.family, "DejaVu Sans");
}

}  // namespace
