// The screen groups of the demo game: each adds the pictures and sounds of
// some screens to a folder of its own (groups run side by side).  A new
// group is a function here, a source file of its own, and a line in
// DemoGame.cpp's table.
#pragma once

#include <vector>

#include "tools/demo/GameFolder.h"

namespace demo {

// Logo, title and main menu (LogoTitle.cpp).
bool AddLogoPictures(GameFolder& folder);
bool AddTitlePictures(GameFolder& folder);
bool AddMainMenuSheet(GameFolder& folder);
// Confirmation windows and their yes / no buttons (Confirm.cpp).
bool AddConfirmWindows(GameFolder& folder);
// Talk-scene pictures and their reduced copies (Pictures.cpp): backgrounds,
// event pictures, and the characters with their expressions, second
// renditions and blinking strip.
bool AddBackgrounds(GameFolder& folder);
bool AddEventPictures(GameFolder& folder);
bool AddCharacters(GameFolder& folder);
// The talk-scene picture of a base name ("bg\bg_002", "ev\ev_001", ...) for
// the screens that show reduced copies of them; false for another name.
bool TalkPicture(const std::string& base, Canvas* picture);
// The decide, cancel and cursor sounds, the title and scene music and the
// voices of the first scene (Sounds.cpp).
bool AddSystemSounds(GameFolder& folder);
bool AddTitleMusic(GameFolder& folder);
bool AddStaffrollMusic(GameFolder& folder);
// The story's music and the two characters' voices (Sounds.cpp).
bool AddStoryMusic(GameFolder& folder);
bool AddVoices(GameFolder& folder);
// The story's scenarios, compiled from their listings (Scenarios.cpp).
bool AddStoryScenarios(GameFolder& folder);
// The story's screens (Story.cpp): the choice answers and their panel, the
// value plate, and the staff roll's pictures.
bool AddChoices(GameFolder& folder);
bool AddValuePlate(GameFolder& folder);
bool AddStaffrollPictures(GameFolder& folder);
// The message window, its buttons and wait mark, the choice layer's plate
// (MessageWindow.cpp).
bool AddMessageWindow(GameFolder& folder);
// The particle images of the script frame's title script (ScriptFrame.cpp).
bool AddScriptFramePictures(GameFolder& folder);
// The script frame's save and load screens: the phase labels
// (ScriptMenusData.cpp).
bool AddScriptDataPictures(GameFolder& folder);
// The rule images of the rule-image fade (Rules.cpp).
bool AddRulePictures(GameFolder& folder);
// The files of the effect pictures (Effects.cpp): layout animation, grain,
// clouds, sand, rain, aura and particle images; the slash wipes, sprites,
// sparks and sounds; a short generated movie and the scenario that plays
// every effect in turn.
bool AddEffectPictures(GameFolder& folder);
bool AddSlashEffects(GameFolder& folder);
bool AddEffectMovie(GameFolder& folder);
// The replay page's tour of every picture change, its scenario and its
// thumbnail (TransitionTour.cpp).
bool AddTransitionTour(GameFolder& folder);

// The menu screens: the menu bar, the backgrounds, the save and load, gallery
// and viewer, music room and settings pictures, the thumbnails, and the
// settings screen's test sounds (Menus.cpp).
bool AddMenuBar(GameFolder& folder);
bool AddMenuBackgrounds(GameFolder& folder);
bool AddSaveLoadPictures(GameFolder& folder);
bool AddGalleryPictures(GameFolder& folder);
bool AddMusicRoomPictures(GameFolder& folder);
bool AddSettingsPictures(GameFolder& folder);
// Where the settings background's row labels lie (their text's box).
std::vector<Rect> SettingsLabelBoxes();
bool AddTestSounds(GameFolder& folder);

// The script frame's gallery, picture viewer and replay page: previews of
// the entries' pictures, button captions and the replay page's category
// buttons (ScriptMenusGallery.cpp).
bool AddScriptGalleryPictures(GameFolder& folder);

// The script frame's settings and sound view screens (ScriptMenusSettings.cpp):
// hover captions of their buttons, options, sliders and player controls; the
// 24-bit option button, the track buttons and the stop sign.
bool AddScriptMenuHovers(GameFolder& folder);
bool AddScriptMenuButtons(GameFolder& folder);

}  // namespace demo
