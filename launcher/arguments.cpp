/*
 * Turns kov's command line into one Arguments value and supplies the texts for help and version.
 * ParseArguments walks the arguments from left to right, collecting folders until an option
 * settles the action or an error stops it; without either the action stays Run. Long options go
 * through LongOption, which accepts shortened names. Nothing is printed here: errors come back as
 * text in the result, and the caller acts on it.
 */
#include "launcher/arguments.h"

#include <string_view>

#include "platform/machine/machine.h"
#include "platform/process/printable.h"

#ifndef KOV_VERSION
// Must be a string literal, because VersionText joins it to its neighbours at compile time.
#define KOV_VERSION "unknown"
#endif

namespace launcher {

namespace {

// LongOption returns views of these literals, which live as long as the program. ParseArguments
// takes every name but "help" for version, so a new entry needs its own case there.
constexpr std::string_view kLongOptions[] = {"help", "version"};

// A long option as getopt_long takes it: its full name or a prefix that
// names only one.
std::string_view LongOption(std::string_view name, bool& ambiguous) {
    // Holds the prefix match so far; a second match makes the name ambiguous. "he" finds help
    // alone, while the empty name of "--=x" fits both entries. An empty result means no usable
    // option, and the flag tells the two reasons apart.
    std::string_view found;
    ambiguous = false;
    for (std::string_view option : kLongOptions) {
        if (option == name) return option;
        if (option.substr(0, name.size()) == name) {
            ambiguous = !found.empty();
            found = option;
        }
    }
    return ambiguous ? std::string_view() : found;
}

}  // namespace

// The first option decides and the rest is not read: "--help --bogus" gives Help, without an
// error.
Arguments ParseArguments(int argc, char** argv) {
    Arguments args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The length test comes first so that arg[0] and arg[1] exist below. An empty argument and
        // a lone "-" count as folders.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            args.folders.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            // From here on everything is a folder, even "--help" or a second "--".
            options = false;
            continue;
        }
        // There are no short options, so "-xy" is refused with only its first letter, x, in the
        // message.
        if (arg[1] != '-') {
            args.action = Arguments::Wrong;
            args.error = "invalid option -- '" + proc::Printable(std::string(arg.substr(1, 1))) + "'";
            return args;
        }
        const std::string_view body = arg.substr(2);
        const size_t equals = body.find('=');
        bool ambiguous = false;
        // Without an equals sign, find gives npos and substr takes the whole body.
        const std::string_view option = LongOption(body.substr(0, equals), ambiguous);
        const std::string shown = proc::Printable(std::string(arg), 4096);
        if (option.empty()) {
            args.action = Arguments::Wrong;
            args.error = std::string(ambiguous ? "option '" : "unrecognized option '") + shown + "'" +
                         (ambiguous ? " is ambiguous" : "");
            return args;
        }
        // Checked after the lookup, so an unknown name with a value is reported as unrecognized.
        // "--he=1" is found as help first, and the message then names the option in full,
        // '--help'.
        if (equals != std::string_view::npos) {
            args.action = Arguments::Wrong;
            args.error = "option '--" + std::string(option) + "' doesn't allow an argument";
            return args;
        }
        args.action = option == "help" ? Arguments::Help : Arguments::Version;
        return args;
    }
    return args;
}

// Built at each call, because it shows the default machine file's path as it works out for this
// run.
std::string HelpText() {
    return "Usage: kov [OPTION]... [FOLDER]...\n"
           "Start the KOV shell through its resident launcher, run the programs the shell\n"
           "hands over, and start the shell again until it quits.\n"
           "\n"
           "Each FOLDER becomes a drive for this run only: in order, each takes the next\n"
           "letter from C: on that the machine file leaves free (D:, E:, ... on the\n"
           "default machine), and the shell starts in the first one. The machine file\n"
           "is not changed.\n"
           "\n"
           "      --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "Environment:\n"
           "  KOV_MACHINE  the machine file, which must exist; without it the default\n"
           "               machine $XDG_DATA_HOME/kov/machine, else\n"
           "               ~/.local/share/kov/machine (here " +
           proc::Printable(machine::DefaultMachineFilePath(), 4096) +
           "),\n"
           "               created at the first start with drive C: in the folder C\n"
           "               beside it and the distribution installed into C:\\UTILS\n"
           "  KOV_DISPLAY  sdl (a window) or headless (none; it takes its input from\n"
           "               KOV_SCRIPT); default: sdl when DISPLAY or WAYLAND_DISPLAY is set\n"
           "  KOV_SCRIPT   a file of input steps, one a line, for tests and demonstrations:\n"
           "               move X Y, down [BUTTON], up, click X Y [BUTTON], key K, type TEXT,\n"
           "               shift on|off, wait N, shot FILE.png\n"
           "  KOV_SCALE    the window's scale, 1 to 8 (default: the largest whole number\n"
           "               at which 640 x 480 fits the screen)\n"
           "\n"
           "The machine file, one setting a line, '#' starting a comment:\n"
           "  drive C /home/me/dos              a drive letter and its host folder\n"
           "  drive A /home/me/floppy removable readonly\n"
           "  lastdrive E                       the last drive letter\n"
           "  current C:\\UTILS                  the drive and directory at the start\n"
           "  launcher C:\\UTILS\\KOV.COM         the launcher image\n"
           "  env PATH=C:\\UTILS;C:\\BIN          a variable of the DOS environment\n"
           "\n"
           "In the window, F11 or Alt+Enter switches between the window and full screen.\n"
           "\n"
           "Exit status: 0 when the shell quits, 1 when kov cannot run it, 2 for a wrong\n"
           "option, 3 when the script of KOV_SCRIPT is used up; otherwise the shell's.\n"
           "\n"
           "The manual page kov(1) tells more.\n";
}

std::string VersionText() { return "kov (KOV) " KOV_VERSION "\n"; }

}  // namespace launcher
