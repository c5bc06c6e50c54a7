// The fixed parts of the screen: frame, command bar, status panel, version,
// help and date and time windows.
#pragma once

void DrawScreen();
void DrawCommandBar();
void DrawCommandButton(const void* blankImage, int x, int y, const char* label);
void ShowVersion();
void ShowHelp();
void ShowDateWindow();

#include <string>

#include "platform/dos/dos.h"

// The day name and the date line of the date and time window.
std::string DayName(int dayOfWeek);
std::string DateText(const dos::Date& d, bool european);
