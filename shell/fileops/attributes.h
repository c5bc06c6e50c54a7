// Attr: read-only, hidden, system and archive set, cleared or left alone on
// every marked entry at once.
#pragma once

// The dialog of the four rows; true when Ok applied the choice.
bool SetAttributes();
// Redraws the state word ("ignore", "on", "off") of a row of the dialog.
void ShowAttrState(int row, int state);
