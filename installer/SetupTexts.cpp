/*
 * Composes the installer's texts from a Japanese and an English version. The three general
 * functions hand both to window::BoxText and differ only in the separator, and the progress texts
 * go through ShortText, except the Cancel label, which picks one language itself.
 */
#include "installer/SetupTexts.h"

#include "engine/base/Utility.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Installer {

std::string ShortText(std::string_view sjisJapanese, std::string_view english) {
    return window::BoxText(sjisJapanese, english, " / ");
}

std::string MessageText(std::string_view sjisJapanese, std::string_view english) {
    return window::BoxText(sjisJapanese, english, "\n\n");
}

std::string FailureLines(std::string_view sjisJapanese, std::string_view english) {
    return window::BoxText(sjisJapanese, english, "\n");
}

std::string ProgressCaption() { return ShortText(SJIS("インストール中"), "Installing"); }

// One language only: both would not fit the button.
std::string CancelLabel() { return gdi::HasJapaneseFace() ? SJIS("キャンセル") : "Cancel"; }

std::string PreparingText() { return ShortText(SJIS("インストール準備中"), "Preparing the installation"); }

std::string CopyingText(const std::string& sourcePath) {
    // The path is an argument and never part of the format, so a percent sign in it stays plain
    // text.
    return ShortText(Base::Auxiliary::FormatString(SJIS("%sをコピー中"), sourcePath.c_str()), "Copying " + sourcePath);
}

}  // namespace TovoGameSDK4th::Installer
