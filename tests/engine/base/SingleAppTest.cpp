/*
 * Checks that a program path maps to one mutex name regardless of case, and that only the first
 * living CSingleApp for that name counts as the first instance. The claim lasts as long as the
 * object, so scopes and declaration order decide each result.
 */
#include <gtest/gtest.h>

#include "engine/base/SingleApp.h"

namespace {

using TovoGameSDK4th::Base::AppFrame::CSingleApp;

TEST(SingleApp, NameIsThePathUpperCasedWithSlashes) {
    EXPECT_EQ(CSingleApp::GetMutexName("\\home\\player\\Gloam\\Gloamer"), "/HOME/PLAYER/GLOAM/GLOAMER");
}

TEST(SingleApp, SecondInstanceOfTheSameProgramInAnyCaseIsRefused) {
    // The process id keeps test runs going on at the same time from claiming each other's name.
    const std::string path = "\\tmp\\gloam-single-app-test\\Gloamer." + std::to_string(getpid());
    {
        CSingleApp first(path);
        EXPECT_TRUE(first.IsFirstInstance());
        std::string upper = path;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        CSingleApp second(upper);
        EXPECT_FALSE(second.IsFirstInstance());
        CSingleApp other(path + "2");
        EXPECT_TRUE(other.IsFirstInstance());
    }
    CSingleApp again(path);  // the first one closed its mutex
    EXPECT_TRUE(again.IsFirstInstance());
}

TEST(SingleApp, DefaultNameIsThisProgram) {
    CSingleApp first;  // the first unless another copy of this test program runs
    CSingleApp second;
    EXPECT_FALSE(second.IsFirstInstance());
}

}  // namespace
