// Buttons, drive buttons, framed (exploding) windows and pop-up windows.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

void DrawButton(int x1, int y1, int x2, int y2, const std::string& label, int face, int text);
void PressButton(int x1, int y1, int x2, int y2, const std::string& label, int face, int text);
void DrawDriveButton(int x, int y, int n);
void DrawDriveButtons();
void OpenWindow(int x1, int y1, int x2, int y2, int c);
void PopupWindow(int x1, int y1, int x2, int y2, int windowColor, int textColor,
                 const std::string& text, int& outX, int& outY);

// A saved piece of the screen (the graphics library's image of a rectangle).
// It owns its image: one that was never put back (a run that ended inside a
// dialog) is freed with it. While it is held, keys do not draw the list
// under it (shell/ui/screen_hold.h).
struct SavedScreen {
    void* image = nullptr;
    int x = 0, y = 0;
    int hold = 0;  // its entry in the registry of held pieces, 0 for none

    SavedScreen() = default;
    SavedScreen(const SavedScreen&) = delete;
    SavedScreen& operator=(const SavedScreen&) = delete;
    SavedScreen(SavedScreen&& other) noexcept
        : image(other.image), x(other.x), y(other.y), hold(other.hold) {
        other.image = nullptr;
        other.hold = 0;
    }
    SavedScreen& operator=(SavedScreen&& other) noexcept {
        std::swap(image, other.image);
        std::swap(hold, other.hold);
        x = other.x;
        y = other.y;
        return *this;
    }
    ~SavedScreen();
};
SavedScreen SaveScreen(int x1, int y1, int x2, int y2);
void RestoreScreen(SavedScreen& saved);  // puts the image back and frees it
void FreeScreen(SavedScreen& saved);     // frees without putting back

// Step k (1..18) of the explode animation of OpenWindow: the rectangle filled.
void ExplodeRect(int x1, int y1, int x2, int y2, int k, int& rx1, int& ry1, int& rx2, int& ry2);
