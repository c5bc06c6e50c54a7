// Drive buttons, drive readiness and the volume label.
#pragma once

#include "shell/ui/mouse.h"

void ChangeDrive(int k, const CursorShape& cursor, bool dirsOnly);
bool CheckDrive(int k);
// VolumeLabel := the label of drive letter, or "No Volume label".
void ReadVolumeLabel(char driveLetter);
