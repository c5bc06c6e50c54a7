// The Sort and Disp menus: the order of the list, its columns, the date and
// time window, blanking the screen, a file mask for one listing, the
// executables view, the mouse jumps and the exploding windows.
#pragma once

#include <string>

void SortMenu();
void DispMenu();
void ShowExecutables();

// The parts of the menus apart from their pop-ups.
// The Disp menu's text: each item names the change a click makes.
std::string DispMenuText();
// The item under a click of the Sort menu (1..5) or the Disp menu (1..7);
// 0 for none.
int SortItemAt(int x, int y);
int DispItemAt(int x, int y);
// Choosing order n (1..5) as the Sort menu does.
void ChooseSortOrder(int n);
// Turns the screen off until a button, a key or Shift, then on again.
void BlankScreen();
// The mask a typed text stands for: the name pattern only, never a path
// ("*.*" when no name is left).
std::string NameMask(const std::string& typed);
