/*
 * Draws the groups of the demo game in parallel, gathers their files in one folder, then packs and
 * writes them. BuildDemoGame gives each group a task with its own folder and error string, so the
 * tasks share neither, and merges the results on the calling thread in table order. RunScreenGroup
 * wraps each group's function with a check of the captions it drew.
 */
#include "tools/demo/DemoGame.h"

#include <functional>
#include <future>

#include "tools/demo/Canvas.h"
#include "tools/demo/Packer.h"
#include "tools/demo/Screens.h"
#include "tools/demo/TextFiles.h"

namespace demo {

// Table order is merge order, and so decides which failure is reported. The names are worked into
// error messages, as in "cannot make the main menu".
const std::vector<ScreenGroup>& ScreenGroups() {
    static const std::vector<ScreenGroup> groups = {
        {"title music", AddTitleMusic},
        {"logo", AddLogoPictures},
        {"title", AddTitlePictures},
        {"main menu", AddMainMenuSheet},
        {"confirmation windows", AddConfirmWindows},
        {"system sounds", AddSystemSounds},
        {"message window", AddMessageWindow},
        {"backgrounds", AddBackgrounds},
        {"event pictures", AddEventPictures},
        {"characters", AddCharacters},
        {"menu bar", AddMenuBar},
        {"menu backgrounds", AddMenuBackgrounds},
        {"save and load", AddSaveLoadPictures},
        {"gallery", AddGalleryPictures},
        {"music room", AddMusicRoomPictures},
        {"settings", AddSettingsPictures},
        {"test sounds", AddTestSounds},
        {"choices", AddChoices},
        {"value plate", AddValuePlate},
        {"staff roll", AddStaffrollPictures},
        {"staff roll music", AddStaffrollMusic},
        {"story music", AddStoryMusic},
        {"voices", AddVoices},
        {"story scenarios", AddStoryScenarios},
        {"script frame", AddScriptFramePictures},
        {"script save and load", AddScriptDataPictures},
        {"rule images", AddRulePictures},
        {"effect pictures", AddEffectPictures},
        {"slash effects", AddSlashEffects},
        {"effect movie", AddEffectMovie},
        {"script gallery", AddScriptGalleryPictures},
        {"script menu hovers", AddScriptMenuHovers},
        {"script menu buttons", AddScriptMenuButtons},
        {"transition tour", AddTransitionTour},
    };
    return groups;
}

bool RunScreenGroup(const ScreenGroup& group, GameFolder& folder, std::string* error) {
    // Empties the list, so that captions left by earlier drawing are not blamed on this group.
    Canvas::TakeUnencodableCaptions();
    if (!group.add(folder)) {
        *error = std::string("cannot make the ") + group.name;
        return false;
    }
    const std::vector<std::string> captions = Canvas::TakeUnencodableCaptions();
    if (!captions.empty()) {
        *error = std::string("the ") + group.name + " draw \"" + captions.front() + "\", which Shift-JIS cannot hold";
        return false;
    }
    return true;
}

bool BuildDemoGame(const std::filesystem::path& textSources, GameFolder* files, std::string* error) {
    struct Running {
        const ScreenGroup* group;
        GameFolder folder;
        std::string error;
        // Declared last and so destroyed first: the destructor of a std::async future waits for
        // its task, which still uses the members above.
        std::future<bool> done;
    };
    // Sized once, before any task starts: the tasks hold references to the elements, which growing
    // the vector would break.
    std::vector<Running> running(ScreenGroups().size());
    for (size_t i = 0; i < running.size(); ++i) {
        Running& r = running[i];
        r.group = &ScreenGroups()[i];
        r.done = std::async(std::launch::async, [&r] { return RunScreenGroup(*r.group, r.folder, &r.error); });
    }
    bool ok = AddTextSources(textSources, *files, error);
    // No early return on failure: every task is waited for, and testing `ok` keeps the first error
    // from being overwritten.
    for (Running& r : running) {
        if (!r.done.get() && ok) {
            *error = r.error;
            ok = false;
        }
        // Merged even after a failure, which does no harm as `ok` stays false.
        if (!files->Merge(std::move(r.folder)) && ok) {
            *error = std::string("the ") + r.group->name + " write a file twice";
            ok = false;
        }
    }
    return ok;
}

bool WriteDemoGame(const std::filesystem::path& textSources, const std::filesystem::path& root,
                   const std::filesystem::path& manifest, std::string* error) {
    GameFolder files, shipped;
    // Each step runs only if the one before it succeeded, so nothing is written below `root` when
    // building or packing fails.
    return BuildDemoGame(textSources, &files, error) && Pack(files, ShippingPlan(), &shipped, error) &&
           WriteGameFolder(shipped, root, manifest, error);
}

}  // namespace demo
