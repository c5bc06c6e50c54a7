// The fixed parts of the screen: frame, command bar, status panel, version,
// help and date and time windows.
#pragma once

void DrawScreen();
void DrawCommandBar();
void DrawCommandButton(const void* blankImage, int x, int y, const char* label);
void ShowVersion();
void ShowHelp();
void ShowDateWindow();
