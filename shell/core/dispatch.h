// Hit testing of the main loop: which area of the screen a press falls in,
// which command button. The entry under a press is the panel's EntryAt.
#pragma once

enum class ClickArea { FileList, PgUp, PgDn, Drives, CommandColumn, Elsewhere };
// What a press in "elsewhere" does once the buttons are up.
enum class ReleaseArea { VolumeBox, SetDate, SetTime, Nothing };

constexpr int kCommandCount = 14;
extern const char* const CommandLabels[kCommandCount];

// driveButtons: the number of drive buttons (LastDriveLetter - 64).
ClickArea HitArea(int x, int y, int driveButtons);
ReleaseArea HitRelease(int x, int y, bool dateWindow);
// Command button k (0 = Quit .. 13 = Util) under y in the command column,
// -1 outside y 42..392.
int CommandAt(int y);
// Pressed rectangle of command button k: y from top to bottom.
int CommandTop(int k);
int CommandBottom(int k);
// TopIndex restored from the one byte the launcher keeps: the page start
// 1 + 39k whose low byte it is and that does not exceed count, else 1.
int RestoreTopIndex(int blockTop, int count);
