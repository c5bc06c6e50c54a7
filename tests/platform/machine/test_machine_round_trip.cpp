// The machine file written back: what a file says is read, formatted and read
// again as the same machine, or its line is refused when read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/machine/machine.h"

namespace {

// What a machine is made of, as text, so that two machines compare at once
// and a difference shows.
std::string Describe(const machine::MachineConfig& c) {
    std::string out;
    for (int d = 0; d < 26; ++d) {
        const machine::DriveMap& m = c.drives[d];
        if (!m.mapped) continue;
        out += std::string(1, char('A' + d)) + ": [" + m.folder + "] [" + m.source + "]" + (m.remote ? " remote" : "") +
               (m.removable ? " removable" : "") + (m.readonly ? " readonly" : "") + "\n";
    }
    out += "lastdrive " + std::to_string(c.lastDrive) + "\ncurrent [" + c.current + "]\nlauncher [" + c.launcher + "]\n";
    for (const auto& [name, value] : c.env) out += "env [" + name + "]=[" + value + "]\n";
    return out;
}

// The machine read from text, or nullopt when text is refused.
std::optional<machine::MachineConfig> Parse(const std::string& text, const std::string& source,
                                            std::string* error = nullptr) {
    try {
        return machine::ParseMachineText(text, source);
    } catch (const machine::MachineFileError& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Read, formatted, read again: the same machine, and the same text when
// formatted once more.
void ExpectRoundTrip(const std::string& text, const std::string& source = "/m/machine") {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string error;
    const auto first = Parse(text, source, &error);
    ASSERT_TRUE(first) << error;
    const std::string formatted = machine::FormatMachineFile(*first);
    const auto again = Parse(formatted, source, &error);
    ASSERT_TRUE(again) << "the formatted file is refused: " << error << "\n" << formatted;
    EXPECT_EQ(Describe(*again), Describe(*first)) << formatted;
    EXPECT_EQ(machine::FormatMachineFile(*again), formatted);
}

TEST(MachineFileRoundTrip, EveryFileThatIsReadIsWrittenBackAsTheSameMachine) {
    const std::string cases[] = {
        "",
        "# nothing but a comment\n",
        "drive D /d\n",  // C: unmapped, the default current C:\ never checked
        "drive C /c\ncurrent C:\\UTILS\nlauncher c:\\utils\\kov.com\n",
        "drive C /x /\n",           // a folder that ends in a blank
        "drive C /x\t/\n",          // ... or a tab
        "drive C /x\r/\n",          // ... or a carriage return
        "drive C /x  /\n",
        "drive C /x removable/\n",  // a folder whose last word is a flag's
        "drive C /x readonly/ readonly\n",
        "drive A /a REMOVABLE/\n",
        "drive C /x removable readonly/ removable\n",
        "drive C /my folder/with blanks removable\n",
        "drive C /\n",
        "drive C //\n",
        "drive C c\ndrive D ../d readonly\n",
        "drive E user@host.example:/srv/dos removable\n",
        "drive E host:/srv/a b readonly\n",
        "drive E host:/srv/readonly/\n",
        "drive F host:\n",
        "drive G /odd:name\n",
        "drive C /c\nlastdrive e:\ncurrent c:\\work\n",
        "env X= a\nenv path=C:\\;D:\\\nenv x=again\nenv EMPTY=\nenv Q=a=b\n",
        "env  lower = value\n",
        "drive C /c\r\ncurrent C:\\\r\n",
    };
    for (const std::string& text : cases) ExpectRoundTrip(text);
}

// A relative folder is taken from the machine file's folder as it is named,
// whatever bytes it holds, and a file named relative to the working folder
// gives absolute folders that read the same from there.
TEST(MachineFileRoundTrip, RelativeFoldersBecomeAbsoluteFromTheFilesOwnFolder) {
    const std::string latin1 = "/srv/caf\xE9/machine";
    const auto c = Parse("drive C c\n", latin1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->drives[2].folder, "/srv/caf\xE9/c");
    ExpectRoundTrip("drive C c\n", latin1);

    const std::string here = std::filesystem::current_path().string();
    const auto relative = Parse("drive C drives/c\n", "machine");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->drives[2].folder, here + "/drives/c");
    ExpectRoundTrip("drive C drives/c\ndrive D d\n", "machine");
    ExpectRoundTrip("drive C c\n", "sub/machine");
}

// Lines made of the pieces of every setting, with bytes changed at random:
// whatever is read comes back the same.
TEST(MachineFileRoundTrip, RandomLinesThatAreReadComeBackTheSame) {
    std::mt19937 rng(31);
    static const char* lines[] = {"drive C /x",        "drive A /f removable readonly", "drive D /d /",
                                  "drive E h:/r",      "drive F /g readonly/",          "lastdrive H",
                                  "current C:\\",      "launcher C:\\K.COM",            "env A=B",
                                  "env  b = c ",       "# c",                           "",
                                  "drive B rel dir/ ", "drive G /a\t/"};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(lines)) - 1), n(0, 6), coin(0, 9);
    static const char bytes[] = " \t\r/:#=\\-aZ~";
    std::uniform_int_distribution<int> byte(0, static_cast<int>(sizeof bytes) - 2);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int count = n(rng);
        for (int k = 0; k < count; ++k) {
            std::string line = lines[pick(rng)];
            if (coin(rng) < 4 && !line.empty())
                line[static_cast<size_t>(rng()) % line.size()] = bytes[byte(rng)];
            if (coin(rng) < 3) line.insert(static_cast<size_t>(rng()) % (line.size() + 1), 1, bytes[byte(rng)]);
            text += line + "\n";
        }
        const auto first = Parse(text, "/m/machine");
        if (!first) continue;
        ++read;
        std::string error;
        const std::string formatted = machine::FormatMachineFile(*first);
        const auto again = Parse(formatted, "/m/machine", &error);
        ASSERT_TRUE(again) << testing::PrintToString(text) << " formatted as " << testing::PrintToString(formatted)
                           << " is refused: " << error;
        ASSERT_EQ(Describe(*again), Describe(*first)) << testing::PrintToString(text) << " formatted as "
                                                      << testing::PrintToString(formatted);
    }
    EXPECT_GT(read, 2000);
}

}  // namespace
