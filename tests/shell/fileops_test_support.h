// Fixtures of the file command tests: a temporary machine, a work list
// filled by hand, and reading texts back from screenshots.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

namespace fileopstest {

namespace fs = std::filesystem;

// Dismisses one message box; a key answers it wherever the mouse is.
inline const char* const kDismiss = "key Esc\n";
// The buttons of the overwrite question.
inline const char* const kYes = "click 244 200\n";
inline const char* const kNo = "click 312 200\n";
inline const char* const kAll = "click 380 200\n";
// The retry box of a write-protected or missing disk.
inline const char* const kRetryYes = "click 225 267\n";
inline const char* const kRetryNo = "click 325 267\n";

// The stored attributes a file server writes into user.DOSATTRIB (version
// 5 of its record: the hex text, the version twice, the flags that say the
// attribute word and the create time are set, the word, the create time).
// The host mode stays as it was.
inline std::string FileServerRecord(uint32_t word) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", word);
    std::string s = std::string(hex) + '\0';
    auto put = [&s](uint64_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(x >> (8 * i)));
    };
    while (s.size() % 2) s.push_back('\0');
    put(5, 2);
    put(5, 2);
    while (s.size() % 4) s.push_back('\0');
    put(0x11, 4);
    put(word, 4);
    put(0x01D91DE2A1B2C3D4ull, 8);
    return s;
}

// Marks the entries of the listing with these names, as clicks would, and
// collects them.
inline void MarkListed(const std::vector<std::string>& names) {
    MarkedCount = 0;
    for (int i = 1; i <= Count; ++i) {
        Marks[i] = 0;
        for (const std::string& n : names)
            if (Entries[i].Name + Entries[i].Ext == n) Marks[i] = 1;
        MarkedCount += Marks[i];
    }
    CollectMarked();
}

// The work list as CollectMarked would leave it for these names ("A.TXT",
// "SUB\" for a directory).
inline void FillWorkList(const std::vector<std::string>& names) {
    MarkedCount = 0;
    for (const std::string& n : names) {
        WorkItem& item = WorkList[++MarkedCount];
        std::string plain = n;
        item.Attr = dos::faArchive;
        if (!plain.empty() && plain.back() == '\\') {
            plain.pop_back();
            item.Attr = dos::faDirectory;
        }
        const size_t dot = plain.find('.');
        item.Name = plain.substr(0, dot);
        item.Ext = dot == std::string::npos ? "" : plain.substr(dot);
    }
}

// A file of size bytes whose content depends on seed, so that two files
// compare equal only when one was copied from the other.
inline std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// Every regular file and directory below root, relative, with the content
// of the files: two trees are equal when their listings are.
inline std::vector<std::pair<std::string, std::string>> TreeListing(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Lexically: a link is named where it stands, not where it leads.
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink()) {
            out.emplace_back(rel, "-> " + fs::read_symlink(e.path()).string());
        } else if (e.is_directory()) {
            out.emplace_back(rel + "/", "");
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            out.emplace_back(rel, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// True when text in the 8 x 8 font appears anywhere in the picture, in
// one of the colours of texts.
inline bool ShotShowsAnyColour(const uitest::Picture& p, const std::string& text) {
    for (int y = 0; y + 8 <= p.height; ++y)
        for (int x = 0; x + 8 * static_cast<int>(text.size()) <= p.width; ++x)
            for (int fg : {0, 1, 15})
                if (uitest::TextDrawnAt(p, x, y, text, fg)) return true;
    return false;
}

// A temporary machine with drives C: and D: for the copy and move tests.
class TwoDriveTest : public ::testing::Test {
protected:
    void SetUp() override { machine_.MapDrive('D'); }
    void TearDown() override { dos::SetMemoryLimit(UINT32_MAX); }

    // Runs body on the installed machine in directory dir, with the shell's
    // screen up; the exit code of the run (3 when the script ran out, that
    // is when a question or message came that the script did not expect).
    int Run(const std::string& dir, const std::string& script, const std::function<void()>& body) {
        if (!machine_.installed) machine_.Install();
        return uitest::RunWithScreen(script + "wait 1\nkey Z\n", [&] {
            ASSERT_EQ(dos::ChDir(dir), dos::errOk);
            dos::GetDir(0, CurrentDir);
            body();
            // The sentinel key proves that every scripted answer was taken.
            EXPECT_EQ(input::ReadKey(), 'Z');
        });
    }
    uint32_t TimeOf(const std::string& dosPath) {
        dos::SearchRec rec;
        EXPECT_EQ(dos::FindFirst(dosPath, dos::faAnyFile, rec), dos::errOk) << dosPath;
        return rec.time;
    }
    void Age(const std::string& dosPath, int days) {
        fs::last_write_time(machine_.HostPath(dosPath),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
    }
    bool Exists(const std::string& dosPath) { return fs::exists(machine_.HostPath(dosPath)); }
    // A screenshot name of this test's own. The tests run in parallel and
    // share the output folder: under a name that another test writes too,
    // the picture read back may be that test's, taken before or without
    // the box looked for.
    static std::string OwnShot(const std::string& name) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name() + "-" + name;
    }

    harness::TempMachine machine_;
};

}  // namespace fileopstest
