// The script language: one step a line, '#' starting a comment.
#include <charconv>
#include <string_view>

#include "platform/dos/cp437.h"
#include "platform/input/script.h"
#include "platform/process/printable.h"

namespace input {

namespace {

// A key has either a character or, with ch 0, a scan code. PushKey queues the first as one byte
// and the second as a 0 and the scan code, so Left reaches the program as 0, 75.
struct KeyName {
    const char* name;
    unsigned char ch, scan;
};

constexpr KeyName kKeyNames[] = {
    {"Esc", 27, 0},      {"Enter", 13, 0},      {"Backspace", 8, 0},   {"Tab", 9, 0},
    {"Home", 0, 71},     {"End", 0, 79},        {"PgUp", 0, 73},       {"PgDn", 0, 81},
    {"Left", 0, 75},     {"Right", 0, 77},      {"Up", 0, 72},         {"Down", 0, 80},
    {"Ins", 0, 82},      {"Del", 0, 83},        {"CtrlLeft", 0, 115},  {"CtrlRight", 0, 116},
    {"CtrlEnd", 0, 117},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A word of the script as a message may quote it.
std::string Quote(std::string_view word) { return proc::Printable(word); }

// Folds the letters A to Z only, without regard to the locale; other bytes must match exactly.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One line split into words, each remembering where it starts so that the
// text steps can take the rest of the line as written.
struct Line {
    // The text and the words are views into the caller's script, so a Line must not outlive that
    // string.
    std::string_view text;
    std::vector<std::string_view> words;
    std::vector<size_t> starts;

    // Each word runs to the next blank and is never empty, so callers may look at its first
    // character unchecked. "move 10 20" gives words starting at 0, 5 and 8.
    explicit Line(std::string_view t) : text(t) {
        size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && IsBlank(t[i])) ++i;
            if (i >= t.size()) break;
            const size_t start = i;
            while (i < t.size() && !IsBlank(t[i])) ++i;
            words.push_back(t.substr(start, i - start));
            starts.push_back(start);
        }
    }
    // The text after the step word and the one blank that follows it.
    std::string_view RestAfterKeyword() const {
        // Needs at least one word, which ParseLine checks first. Just one blank is dropped: "type"
        // followed by two blanks and "hi" leaves a blank and "hi". With nothing after the step
        // word the result is empty.
        const size_t end = starts[0] + words[0].size();
        return end + 1 <= text.size() ? text.substr(end + 1) : std::string_view{};
    }
};

class Parser {
public:
    Parser(const std::string& fileName, const std::string& baseDir)
        : fileName_(proc::Printable(fileName, 4096)), baseDir_(baseDir) {}

    [[noreturn]] void Fail(const std::string& message) const {
        // The line number is the one ParseLine stored last, which lets the helpers fail without
        // being handed it.
        throw ScriptError{fileName_ + ":" + std::to_string(lineNo_) + ": " + message};
    }

    // Appends the step of one line (nothing for a blank line or a comment).
    void ParseLine(std::string_view text, int lineNo, std::vector<ScriptStep>& out) {
        lineNo_ = lineNo;
        // Files with CR LF line ends are split at the LF, so the CR is still here and would
        // otherwise become part of the last word or of typed text.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.find('\0') != std::string_view::npos) Fail("NUL byte in the line");
        const Line line(text);
        if (line.words.empty() || line.words[0][0] == '#') return;

        ScriptStep step{};
        step.line = lineNo;
        const std::string_view kw = line.words[0];
        // Each branch that reaches the check at the end must leave here the index of the first
        // word it did not use. "move 1 2 3" uses 3 words, so word 3 is reported as unexpected.
        size_t used = 1;  // words consumed, the step word included
        if (SameWord(kw, "move")) {
            step.kind = ScriptStep::Move;
            used = ParsePosition(line, step);
        } else if (SameWord(kw, "down")) {
            step.kind = ScriptStep::Down;
            step.buttons = 1;
            // A word starting with '#' is a comment and not a button, so "down # hold" presses the
            // left button.
            if (line.words.size() > 1 && line.words[1][0] != '#') {
                step.buttons = ParseButton(line.words[1]);
                used = 2;
            }
        } else if (SameWord(kw, "up")) {
            step.kind = ScriptStep::Up;
            step.buttons = 0;
        } else if (SameWord(kw, "click")) {
            step.kind = ScriptStep::Click;
            step.buttons = 1;
            used = ParsePosition(line, step);
            if (line.words.size() > 3 && line.words[3][0] != '#') {
                step.buttons = ParseButton(line.words[3]);
                used = 4;
            }
        } else if (SameWord(kw, "key")) {
            step.kind = ScriptStep::Key;
            if (line.words.size() < 2) Fail("key needs a key name or a character");
            // The word is not tested for a comment, so "key #" sends the character '#'.
            ParseKey(line.words[1], step);
            used = 2;
        } else if (SameWord(kw, "type")) {
            step.kind = ScriptStep::Type;
            // The rest of the line is typed as it stands, with its blanks and any '#', so "type a
            // # b" sends five characters. That is why this branch returns before the check for
            // leftover words.
            const std::string_view rest = line.RestAfterKeyword();
            if (rest.empty()) Fail("type needs text");
            // After conversion each character is one byte, which lets the runner send one byte a
            // poll and count the polls by the length.
            step.text = ToCp437(rest);
            if (step.text.find('\0') != std::string::npos) Fail("type cannot type a NUL");
            out.push_back(step);
            return;
        } else if (SameWord(kw, "shift")) {
            step.kind = ScriptStep::Shift;
            if (line.words.size() < 2) Fail("shift needs on or off");
            if (SameWord(line.words[1], "on")) {
                step.on = true;
            } else if (SameWord(line.words[1], "off")) {
                step.on = false;
            } else {
                Fail("shift needs on or off, not '" + Quote(line.words[1]) + "'");
            }
            used = 2;
        } else if (SameWord(kw, "wait")) {
            step.kind = ScriptStep::Wait;
            if (line.words.size() < 2) Fail("wait needs a number of polls");
            step.count = ParseNumber(line.words[1]);
            // Zero is accepted: such a step takes no poll and the runner passes over it.
            if (step.count < 0) Fail("wait needs a number of polls, not '" + Quote(line.words[1]) + "'");
            used = 2;
        } else if (SameWord(kw, "wheel")) {
            step.kind = ScriptStep::Wheel;
            if (line.words.size() < 2) Fail("wheel needs up or down");
            if (SameWord(line.words[1], "up")) {
                step.count = -1;
            } else if (SameWord(line.words[1], "down")) {
                step.count = 1;
            } else {
                Fail("wheel needs up or down, not '" + Quote(line.words[1]) + "'");
            }
            used = 2;
        } else if (SameWord(kw, "shot") || SameWord(kw, "drop")) {
            step.kind = SameWord(kw, "shot") ? ScriptStep::Shot : ScriptStep::Drop;
            std::string_view rest = line.RestAfterKeyword();
            // A word that starts with '#' begins a comment, as on every other step.
            for (size_t i = 1; i < line.words.size(); ++i)
                if (line.words[i][0] == '#') {
                    // The start of the word counts from the line's beginning, so the part before
                    // rest is subtracted. In "shot a.png # x" the '#' is at 11 and rest starts at
                    // 5, which keeps 6 characters, "a.png" and a blank trimmed below. Blanks
                    // inside a name stay, and so does a '#' in the middle of a word.
                    rest = rest.substr(0, line.starts[i] - (line.text.size() - rest.size()));
                    break;
                }
            while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
            while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
            if (rest.empty()) Fail(std::string(kw) + " needs a file name");
            step.text = ResolvePath(std::string(rest));
            out.push_back(step);
            return;
        } else {
            Fail("unknown step '" + Quote(kw) + "'");
        }
        // Anything after the arguments must be a comment.
        if (line.words.size() > used && line.words[used][0] != '#')
            Fail("unexpected '" + Quote(line.words[used]) + "'");
        out.push_back(step);
    }

private:
    size_t ParsePosition(const Line& line, ScriptStep& step) const {
        const std::string kw(line.words[0]);
        // A comment in place of a coordinate counts as a missing one, so the message asks for X
        // and Y instead of calling '#' a bad number.
        if (line.words.size() < 3 || line.words[1][0] == '#' || line.words[2][0] == '#')
            Fail(kw + " needs X and Y");
        step.x = ParseNumber(line.words[1]);
        step.y = ParseNumber(line.words[2]);
        return 3;
    }

    int ParseNumber(std::string_view w) const {
        int v = 0;
        const char* end = w.data() + w.size();
        auto [p, ec] = std::from_chars(w.data(), end, v);
        // The whole word must be a number that fits an int: "12x" stops before the end and a value
        // too large sets ec. A minus sign is accepted, so a negative position parses and is
        // clamped when the step runs; a plus sign is not.
        if (ec != std::errc{} || p != end) Fail("bad number '" + Quote(w) + "'");
        return v;
    }

    // The values are the bits of the button state, and "both" is left and right together, 1 | 2 =
    // 3.
    int ParseButton(std::string_view w) const {
        if (SameWord(w, "left")) return 1;
        if (SameWord(w, "right")) return 2;
        if (SameWord(w, "middle")) return 4;
        if (SameWord(w, "both")) return 3;
        Fail("unknown button '" + Quote(w) + "'");
    }

    void ParseKey(std::string_view w, ScriptStep& step) const {
        // The length is tested after conversion, because a character such as é is two bytes in
        // UTF-8 but one in code page 437. A longer result can only be a key name.
        const std::string c = ToCp437(w);
        if (c.size() == 1) {
            if (c[0] == '\0') Fail("key cannot send a NUL");
            step.ch = static_cast<unsigned char>(c[0]);
            return;
        }
        for (const KeyName& k : kKeyNames) {
            if (SameWord(w, k.name)) {
                step.ch = k.ch;
                step.scan = k.scan;
                // Only Ins has scan code 82 in the table. The mark makes PushKey flip the insert
                // toggle as well as queue the key.
                step.insertKey = (k.scan == 82);
                return;
            }
        }
        Fail("unknown key '" + Quote(w) + "'");
    }

    std::string ToCp437(std::string_view utf8) const {
        std::string out;
        // A failed conversion ends the parse; nothing is dropped or replaced by another character.
        if (!cp437::FromUtf8(utf8, out)) Fail("text that is not UTF-8 of code page 437 characters");
        return out;
    }

    std::string ResolvePath(const std::string& file) const {
        // The name must not be empty, which the caller checks before. Absolute names ignore the
        // base folder; with the base "/t", "a.png" becomes "/t/a.png".
        if (file[0] == '/' || baseDir_.empty()) return file;
        return baseDir_ + (baseDir_.back() == '/' ? "" : "/") + file;
    }

    std::string fileName_, baseDir_;
    int lineNo_ = 0;
};

}  // namespace

std::vector<ScriptStep> ParseScript(const std::string& text, const std::string& fileName,
                                    const std::string& baseDir) {
    Parser parser(fileName, baseDir);
    std::vector<ScriptStep> steps;
    std::string_view rest(text);
    int lineNo = 0;
    while (!rest.empty()) {
        ++lineNo;
        const size_t nl = rest.find('\n');
        // On a last line without a newline nl is npos, and substr then takes all that is left.
        const std::string_view line = rest.substr(0, nl);
        parser.ParseLine(line, lineNo, steps);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return steps;
}

}  // namespace input
