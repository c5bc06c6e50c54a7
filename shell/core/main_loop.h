// The main loop: every press of a mouse button becomes a command.
#pragma once

[[noreturn]] void MainLoop();
// One dispatch of the press at (MouseX, MouseY) with Buttons; returns with
// all buttons released.
void DispatchClick();
