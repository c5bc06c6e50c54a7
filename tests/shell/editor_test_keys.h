// Key sequences for the line editor's tests: a short notation, the keys it
// stands for, and the script that types them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/cp437.h"

namespace editor_test {

struct Key {
    unsigned char ch, scan;
};

struct NamedKey {
    const char* name;        // in the notation
    const char* scriptName;  // in a script
    Key key;
};

inline const std::vector<NamedKey>& NamedKeys() {
    static const std::vector<NamedKey> keys = {
        {"Home", "Home", {0, 71}},          {"Left", "Left", {0, 75}},
        {"Right", "Right", {0, 77}},        {"End", "End", {0, 79}},
        {"Ins", "Ins", {0, 82}},            {"Del", "Del", {0, 83}},
        {"CtrlLeft", "CtrlLeft", {0, 115}}, {"CtrlRight", "CtrlRight", {0, 116}},
        {"CtrlEnd", "CtrlEnd", {0, 117}},   {"Up", "Up", {0, 72}},
        {"PgDn", "PgDn", {0, 81}},          {"BS", "Backspace", {8, 0}},
        {"Tab", "Tab", {9, 0}},             {"Esc", "Esc", {27, 0}},
        {"Enter", "Enter", {13, 0}},
    };
    return keys;
}

// Plain characters are typed; {Name} or {Name*N} is a named key N times;
// {^C} is code 3.
inline std::vector<Key> ParseKeys(const std::string& text) {
    std::vector<Key> keys;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '{') {
            keys.push_back({static_cast<unsigned char>(text[i]), 0});
            continue;
        }
        size_t close = text.find('}', i);
        std::string name = text.substr(i + 1, close - i - 1);
        int times = 1;
        if (size_t star = name.find('*'); star != std::string::npos) {
            times = std::stoi(name.substr(star + 1));
            name = name.substr(0, star);
        }
        bool known = name == "^C";
        if (known) keys.insert(keys.end(), times, Key{3, 0});
        for (const NamedKey& n : NamedKeys())
            if (name == n.name) {
                keys.insert(keys.end(), times, n.key);
                known = true;
            }
        EXPECT_TRUE(known) << name;
        i = close;
    }
    return keys;
}

// The script steps that press the keys: named keys by name, characters in
// "type" steps (any code but 0, through its code page 437 symbol).
inline std::string ScriptFor(const std::vector<Key>& keys) {
    std::string script, run;
    auto flush = [&] {
        if (!run.empty()) script += "type " + cp437::ToUtf8(run) + "\n";
        run.clear();
    };
    for (Key k : keys) {
        const NamedKey* named = nullptr;
        for (const NamedKey& n : NamedKeys())
            if (n.key.ch == k.ch && n.key.scan == k.scan) named = &n;
        if (named == nullptr) {
            run += static_cast<char>(k.ch);
            continue;
        }
        flush();
        script += std::string("key ") + named->scriptName + "\n";
    }
    flush();
    return script;
}

inline std::string Letters(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>('A' + i % 26);
    return s;
}

}  // namespace editor_test
