// The setup program's help: the one-line help of each menu item and the F1
// help screens, with their texts.
#pragma once
#include <string>

void ShowItemHelp(int menu, int item);
void ShowHelpScreen(int menu, int item, int slot);
std::string ItemHelpText(int menu, int item);
// Line n (1 to 11) of a help topic, empty when the topic has none.
std::string HelpScreenLine(int menu, int item, int n);
