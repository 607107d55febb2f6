// The screen groups of the demo game: each adds the pictures and sounds of
// some screens to a folder of its own (groups run side by side).  A new
// group is a function here, a source file of its own, and a line in
// DemoGame.cpp's table.
#pragma once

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
// The decide, cancel and cursor sounds, and the title music (Sounds.cpp).
bool AddSystemSounds(GameFolder& folder);
bool AddTitleMusic(GameFolder& folder);
// The message window, its buttons and wait mark, the choice layer's plate
// (MessageWindow.cpp).
bool AddMessageWindow(GameFolder& folder);

// The menu screens: the menu bar, the backgrounds, the save and load, gallery
// and viewer, music room and settings pictures, the thumbnails, and the
// settings screen's test sounds (Menus.cpp).
bool AddMenuBar(GameFolder& folder);
bool AddMenuBackgrounds(GameFolder& folder);
bool AddSaveLoadPictures(GameFolder& folder);
bool AddGalleryPictures(GameFolder& folder);
bool AddMusicRoomPictures(GameFolder& folder);
bool AddSettingsPictures(GameFolder& folder);
bool AddTestSounds(GameFolder& folder);

}  // namespace demo
