// Gloamer: the game program's entry.  The command line's words after the
// program go to the game as one line, each word quoted when it holds blanks.
#include <string>
#include <thread>

#include "game/AutoPlay.h"
#include "game/MyAppBase.h"
#include "platform/os/StopSignal.h"
#include "platform/window/Window.h"

int main(int argc, char** argv) {
    os::CatchStopSignals();
    // Before any other thread: what the window system's start needs alone.
    window::PrepareStartup();
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!line.empty()) line += ' ';
        line += word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
    }
    std::unique_ptr<CAutoPlay> autoplay = CAutoPlay::FromEnvironment();
    if (autoplay) autoplay->Start();
    // The window system (on a display: the connection, its input method, the
    // desktop's mode) starts while the game reads its settings, once the
    // automatic player has put in its clock; the first window call waits.
    std::thread windows([] { window::Startup(); });
    const int result = GameMain(line.c_str());
    windows.join();
    if (autoplay) autoplay->Finish();
    return result;
}
