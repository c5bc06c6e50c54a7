// The title of the window this process draws into.
#include <string>
#include <string_view>

#include "platform/display/display.h"
#include "platform/display/shared_screen.h"

namespace display {

std::string FullTitle(std::string_view detail) {
    if (detail.empty()) return kPlainTitle;
    std::string title = kPlainTitle;
    title += " - ";
    title += detail;
    return title;
}

bool WindowTitleShown() {
    if (SharedInput()) return true;
    const Backend* b = Current();
    return b && std::string_view(b->Name()) == "sdl";
}

void SetWindowTitle(std::string_view detail) {
    // Started by kov with its window: kov shows it. Else this process's own
    // window, when it has one.
    Backend* target = SharedInput();
    if (!target) target = Current();
    if (!target) return;
    static const Backend* lastTarget = nullptr;
    static std::string last;
    std::string title = FullTitle(detail);
    if (target == lastTarget && title == last) return;
    target->SetTitle(title);
    lastTarget = target;
    last = std::move(title);
}

}  // namespace display
