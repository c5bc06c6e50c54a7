// Parsing of command lines and batch lines, and DOS name patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmd {

struct CommandLine {
    std::string word;   // the command word; upper case when it is an internal command
    std::string tail;   // everything after the word, its delimiter included
    bool internal = false;
};

// True for the words the interpreter runs itself (in upper case).
bool IsInternalWord(std::string_view upperWord);

// Splits a line into its command word and tail as DOS does: an internal
// command word ends at a blank or at one of . \ / + ; , = so that "CD..",
// "CD\" and "DIR/W" work; any other word ends at a blank.
CommandLine SplitCommand(std::string_view line);

std::string Upper(std::string_view s);
std::string Trim(std::string_view s);

// Substitutes the batch parameters in a line: %0 to %9 (empty when not
// given), %% a literal %, %NAME% the environment variable NAME. A % that
// opens nothing of these stays as text.
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& params);

// Arguments and switches of an internal command: words split at blanks,
// switches (/W, /P, ...) split off even when attached ("*.TXT/W").
struct Arguments {
    std::vector<std::string> words;
    std::vector<std::string> switches;  // upper case, without the '/'
};
Arguments ParseArguments(std::string_view tail);

// The name a DOS wildcard target pattern gives a source name, as COPY and
// REN apply it ("*.BAK" on "A.TXT" gives "A.BAK", "?X*.*" on "ABC.D" "AXC.D").
std::string ApplyPattern(std::string_view pattern, std::string_view name);

bool HasWildcards(std::string_view s);

// The last component of a DOS path and the part before it (with its '\' or
// ':'): "C:\A\B.TXT" -> "C:\A\", "B.TXT".
void SplitLastComponent(std::string_view path, std::string& dir, std::string& name);

// The directory part of a path ready for a name: a '\' added unless it is
// empty or ends in '\' or ':'.
std::string WithBackslash(std::string dir);

// True when a DOS path is an existing directory.
bool IsDirectory(const std::string& path);

// True when a command argument stands for a directory: it ends in '\' or
// ':', is "." or "..", or is a directory named without wildcards.
bool NamesDirectory(const std::string& path);

}  // namespace cmd
