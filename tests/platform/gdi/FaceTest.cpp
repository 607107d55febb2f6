// Face names to font files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Runs `answer` in a process of its own under a set-up of `fonts` alone
// (fontconfig reads its set-up once a process) and expects what it gives to
// hold `expected`.
void ExpectUnderFontSetUp(const std::vector<std::string>& fonts, const std::function<std::string()>& answer,
                          const std::string& expected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string setup = gloam::testing::WriteFontSetup(dir, fonts);
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", setup.c_str(), 1);
            std::fprintf(stderr, "%s\n", answer().c_str());
            std::filesystem::remove_all(dir.Path());  // the child ends without destructors
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), expected);
}

// A missing face looks for Japanese by language first; with none to be had
// the answer says so and the face falls back to the text face, not to the
// face of mathematical symbols.
TEST(FaceLookupDeathTest, AMissingFaceFallsBackByLanguageThenToATextFace) {
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty() || installed.math.empty() || installed.japanese.empty())
        GTEST_SKIP() << "DejaVu Sans, DejaVu Math TeX Gyre or IPA Gothic is missing";
    const auto answer = [] {
        const bool japanese = gdi::HasJapaneseFace();
        const gdi::FaceInfo info = gdi::LookUpFace(os::Utf8ToSjis("ＭＳ Ｐゴシック"));
        return std::string("japanese ") + (japanese ? "1" : "0") + " face " + info.family + " fallback " +
               (info.fallback ? "1" : "0");
    };
    ExpectUnderFontSetUp({installed.math, installed.latin}, answer, "japanese 0 face DejaVu Sans fallback 1");
    ExpectUnderFontSetUp({installed.math, installed.latin, installed.japanese}, answer,
                         "japanese 1 face IPAGothic fallback 1");
}

// Without a face for Japanese, a system face falls back to a face of its
// own pitch where one is installed (DejaVu Sans Mono for the fixed faces,
// DejaVu Sans for the proportional ones), and is laid out by the pitch of
// the face it gets: with DejaVu Sans alone the fixed faces are laid out in
// its proportional spacing, not in cells that scatter its letters.
TEST(FaceLookupDeathTest, AFallbackKeepsThePitchAskedFor) {
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty() || installed.latinMono.empty())
        GTEST_SKIP() << "DejaVu Sans or DejaVu Sans Mono is missing";
    const auto answer = [] {
        const auto face = [](const char* utf8Name, bool bold) {
            const gdi::FaceInfo info = gdi::LookUpFace(os::Utf8ToSjis(utf8Name), bold);
            return info.family + (info.fixedPitch ? " 1" : " 0");
        };
        return "fixed: " + face("ＭＳ ゴシック", false) + ", " + face("ＭＳ 明朝", true) +
               "; proportional: " + face("ＭＳ Ｐゴシック", false) + ", " + face("ＭＳ Ｐ明朝", true) + ";";
    };
    ExpectUnderFontSetUp({installed.latin, installed.latinMono}, answer,
                         "fixed: DejaVu Sans Mono 1, DejaVu Sans Mono 1; proportional: DejaVu Sans 0, DejaVu Sans 0;");
    ExpectUnderFontSetUp({installed.latin}, answer,
                         "fixed: DejaVu Sans 0, DejaVu Sans 0; proportional: DejaVu Sans 0, DejaVu Sans 0;");
}

TEST(FaceLookup, InstalledLatinFaceIsUsedAsIs) {
    const gdi::FaceInfo info = gdi::LookUpFace("DejaVu Sans");
    EXPECT_FALSE(info.fallback);
    EXPECT_EQ(info.family, "DejaVu Sans");
}

}  // namespace
