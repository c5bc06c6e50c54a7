// The built KOV.PRG with its patch block changed in the file, run through the
// launcher: the shell must take its install directory from the patched file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// Runs the launcher of a distribution copied under root, with the shell file
// patched as given, and returns what the programs printed.
std::string RunPatched(const fs::path& root, const std::string& slots, const std::string& dirField,
                       const std::string& viewerDir, int& status) {
    const fs::path dist = KOV_DIST_DIR;
    const fs::path utils = root / "C" / "UTILS";
    fs::create_directories(utils);
    for (const char* name : {"kov", "KOV.COM", "COMMAND.COM", "VIEW.CFG", "KOV_ARCH.DAT", "KOV_UTIL.DAT"})
        fs::copy_file(dist / name, utils / name, fs::copy_options::overwrite_existing);
    fs::create_directories(root / "C" / viewerDir);
    fs::copy_file(dist / "V.COM", root / "C" / viewerDir / "V.COM", fs::copy_options::overwrite_existing);
    fs::permissions(utils / "kov", fs::perms::owner_all, fs::perm_options::add);

    std::vector<char> prg = ReadAll(dist / "KOV.PRG");
    size_t arjofs = 0;
    for (size_t i = 90000; i + 1 < prg.size() && i < 130000; ++i)
        if (prg[i] == '~' && prg[i + 1] == '~') {
            arjofs = i + 2;
            break;
        }
    EXPECT_NE(arjofs, 0u);
    std::copy(slots.begin(), slots.end(), prg.begin() + static_cast<long>(arjofs));
    std::copy(dirField.begin(), dirField.end(), prg.begin() + static_cast<long>(arjofs + 64));
    WriteAll(utils / "KOV.PRG", std::string(prg.begin(), prg.end()));
    fs::permissions(utils / "KOV.PRG", fs::perms::owner_all, fs::perm_options::add);

    WriteAll(root / "C" / "WORK" / "README.TXT", "hello from the viewer\r\n");
    WriteAll(root / "machine", "drive C " + (root / "C").string() +
                                   "\ncurrent C:\\WORK\nlauncher C:\\UTILS\\KOV.COM\n"
                                   "env COMSPEC=C:\\UTILS\\COMMAND.COM\nenv PATH=C:\\UTILS\n");
    // Row 1 of C:\WORK ("..", then README.TXT): a right click views it.
    WriteAll(root / "script", "wait 3\nclick 100 56 right\nwait 3\nkey q\nwait 3\nkey Esc\n");

    const std::string cmd = "cd '" + root.string() + "' && KOV_MACHINE='" + (root / "machine").string() +
                            "' KOV_DISPLAY=headless KOV_SCRIPT='" + (root / "script").string() + "' '" +
                            (utils / "kov").string() + "' </dev/null 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

TEST(CorePrgFile, PatchedInstallDirectoryIsHonoured) {
    const struct { std::string slots, dirField, viewerDir; } cases[] = {
        // Another install directory: the viewer is found only there.
        {"ARJZIPLZHPAKARCZOO" + std::string(42, '~'), "C:\\OTHER\\" + std::string(34, '%'), "OTHER"},
        // Garbage: no '%' (no install directory, so the viewer is looked for
        // in the current directory) and no empty slot anywhere.
        {std::string(60, 'Q'), std::string(43, 'X'), "WORK"},
    };
    for (const auto& c : cases) {
        char tmpl[] = "/tmp/kov_prg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const fs::path root = tmpl;
        int status = -1;
        const std::string out = RunPatched(root, c.slots, c.dirField, c.viewerDir, status);
        EXPECT_NE(out.find("hello from the viewer"), std::string::npos) << out;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        fs::remove_all(root);
    }
}

}  // namespace
