/*
 * Keeps the window title in step with the entry under the mouse. HoverTitle turns a screen
 * position into a table index and then a name, and compares that and the current directory with
 * g_shown; only on a difference does it look up the host name and have EntryTitle compose the
 * text.
 */
#include "shell/ui/window_title.h"

#include "platform/display/display.h"
#include "platform/dos/cp437.h"
#include "platform/dos/host_files.h"
#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"

namespace {

// What the title shows now: the directory and the entry's DOS name.
struct Shown {
    bool valid = false;
    std::string dir, name;
};
Shown g_shown;

}  // namespace

std::string EntryTitle(const std::string& currentDir, const std::string& dosName, const std::string& hostName) {
    std::string path = currentDir;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += dosName;
    // The DOS path is in code page 437, the title in UTF-8; the host name
    // is UTF-8 already.
    if (hostName.empty() || hostName == dosName) return cp437::ToUtf8(path);
    return cp437::ToUtf8(path) + " = " + hostName;
}

void ForgetHoverTitle() { g_shown.valid = false; }

void HoverTitle(int x, int y) {
    if (!display::WindowTitleShown()) return;
    int index = 0;
    // A drive letter less 64 is its number, so C gives 3.
    if (HitArea(x, y, LastDriveLetter - 64) == ClickArea::FileList) {
        index = EntryAt(x, y);
        // Index 0 stands for no entry, which leads to the plain title.
        if (index < 1 || index > Count || Entries[index].Name == "..") index = 0;
    }
    const std::string name = index ? Entries[index].Name + Entries[index].Ext : std::string();
    if (g_shown.valid && g_shown.name == name && g_shown.dir == CurrentDir) return;
    // Recorded before the lookup, so a name without a host name is not looked up again on every
    // poll.
    g_shown = Shown{true, CurrentDir, name};
    if (name.empty()) {
        display::SetWindowTitle("");
        return;
    }
    std::string host;
    if (!dos::HostNameOf(name, host)) host.clear();
    display::SetWindowTitle(EntryTitle(CurrentDir, name, host));
}
