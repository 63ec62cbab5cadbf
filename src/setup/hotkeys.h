// The hot-key screen with its two error pop-ups, and the menu-files screen.
#pragma once

void EditHotKeys();
void ShowDuplicateKeyError();
void ShowRecommendedKeyError();
void EditMenuFiles();
