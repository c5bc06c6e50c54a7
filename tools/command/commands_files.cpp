// COPY, DEL, REN and TYPE.
#include <sys/stat.h>

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "tools/command/interpreter.h"
#include "tools/command/parse.h"

namespace cmd {

namespace {

// The files (no directories) matching a pattern, in find order; a directory
// stands for all its files. dir receives the part before the names.
uint16_t MatchFiles(std::string pattern, std::string& dir, std::vector<std::string>& names) {
    // "C:\X" becomes "C:\X\*.*". The split below then yields "C:\X\", ready to be put in front of
    // each name.
    if (NamesDirectory(pattern)) pattern = WithBackslash(pattern) + "*.*";
    std::string last;
    SplitLastComponent(pattern, dir, last);
    dos::SearchRec rec;
    uint16_t rc = dos::FindFirst(pattern, dos::faReadOnly | dos::faArchive, rec);
    // The whole list is collected before a caller touches a file, so files created, renamed or
    // erased later do not disturb the search.
    while (rc == dos::errOk) {
        if ((rec.attr & dos::faDirectory) == 0) names.push_back(rec.name);
        rc = dos::FindNext(rec);
    }
    // These two codes are the normal end of a search. Another code is passed on even when some
    // names were already found.
    if (rc != dos::errNoMoreFiles && rc != dos::errFileNotFound) return rc;
    return names.empty() ? dos::errFileNotFound : dos::errOk;
}

// True when two DOS paths name one host file, also through a link or
// another spelling: creating the target would empty the source.
bool SameFile(const std::string& a, const std::string& b) {
    // Equal full paths settle it at once, even when neither file exists.
    if (dos::FullPath(a) == dos::FullPath(b)) return true;
    dos::ResolvedPath ra, rb;
    if (dos::Resolve(a, ra) != dos::errOk || dos::Resolve(b, rb) != dos::errOk) return false;
    // A target that does not exist yet cannot be the source under another name.
    if (!ra.exists || !rb.exists) return false;
    struct stat sa, sb;
    // Device and inode number together identify a host file, so hard links and symbolic links to
    // one file compare equal.
    return ::stat(ra.hostPath.c_str(), &sa) == 0 && ::stat(rb.hostPath.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Looks only at the last component, and only for these two forms. "*.BAK" does not count, so DEL
// removes those files without asking.
bool MatchesEverything(const std::string& pattern) {
    std::string dir, name;
    SplitLastComponent(pattern, dir, name);
    return name == "*.*" || name == "????????.???";
}

// Copies one file; append adds it to the end of an existing target.
// targetFault tells whether a failure lies with the target (its path, its
// drive, a full disk) rather than with the source.
uint16_t CopyFile(const std::string& from, const std::string& to, bool append, bool& targetFault) {
    targetFault = false;
    int in = -1, out = -1;
    uint16_t rc = dos::Open(from, dos::omRead, in);
    // targetFault is still false here, so the caller's message names the source.
    if (rc != dos::errOk) return rc;
    uint32_t time = 0;
    // Read now because the source handle is at hand. The time is put on the copy once the data has
    // been written.
    dos::GetFileTime(in, time);
    if (append) {
        rc = dos::Open(to, dos::omReadWrite, out);
        int64_t pos = 0;
        if (rc == dos::errOk) rc = dos::Seek(out, 0, dos::seekEnd, pos);
    } else {
        // A copy keeps the original's host name where it makes a new file.
        rc = dos::CreateNewLike(to, from, 0, out);
        // An existing target is the one error that leads to Create, which replaces its contents.
        // Other errors go to the caller.
        if (rc == dos::errFileExists) rc = dos::Create(to, 0, out);
    }
    if (rc != dos::errOk) {
        dos::Close(in);
        targetFault = true;
        return rc;
    }
    std::vector<char> buf(32768);
    uint32_t got = 0, put = 0;
    // Success with zero bytes marks the end of the file. A read error also ends the loop, but
    // leaves targetFault false because the source is to blame.
    while ((rc = dos::Read(in, buf.data(), static_cast<uint32_t>(buf.size()), got)) == dos::errOk && got > 0) {
        rc = dos::Write(out, buf.data(), got, put);
        // A full disk shows up as a short write with no error code: 32768 bytes offered, 1000
        // taken. 0xFFFF is a private code that only CopyError turns into text.
        if (rc == dos::errOk && put < got) rc = 0xFFFF;  // disk full
        if (rc != dos::errOk) {
            targetFault = true;
            break;
        }
    }
    // Appending skips this, so a joined file does not take on the time of each later source.
    if (rc == dos::errOk && !append) dos::SetFileTime(out, time);
    dos::Close(in);
    dos::Close(out);
    // Both handles are closed before the erase. A failed append leaves the target in place, with
    // the parts that were joined earlier.
    if (rc != dos::errOk && !append) dos::Erase(to);  // no half-written copies
    return rc;
}

// Has to be used for results of CopyFile, since DosMessage would print 0xFFFF as a general
// failure.
std::string CopyError(uint16_t rc) {
    return rc == 0xFFFF ? "Insufficient disk space" : DosMessage(rc);
}

}  // namespace

int CmdCopy(Shell& sh, std::string_view tail) {
    Arguments args = ParseArguments(tail);
    if (args.words.empty()) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    if (args.words.size() > 2) {
        PrintLn(sh, "Too many parameters - " + args.words[2]);
        return 1;
    }
    const std::string& source = args.words[0];
    std::string srcDir;
    std::vector<std::string> names;
    uint16_t rc = MatchFiles(source, srcDir, names);
    if (rc != dos::errOk) {
        PrintLn(sh, (rc == dos::errFileNotFound ? "File not found" : DosMessage(rc)) + " - " + source);
        PrintLn(sh, "        0 file(s) copied");
        return 1;
    }
    std::string target = args.words.size() > 1 ? args.words[1] : ".";
    bool intoDir = NamesDirectory(target);
    std::string tDir, tName;
    SplitLastComponent(target, tDir, tName);
    // Several sources and one plain target name mean joining: "COPY *.TXT ALL.DOC" writes the
    // first file and appends the rest. A directory or a wildcard in the target gives each source
    // its own copy.
    bool concatenate = !intoDir && !HasWildcards(tName) && names.size() > 1;
    bool showNames = HasWildcards(source) || names.size() > 1;

    int copied = 0, failures = 0;
    for (const std::string& name : names) {
        // The found names carry no path, so the directory part from MatchFiles is put back in
        // front.
        std::string from = srcDir + name;
        std::string to = intoDir ? WithBackslash(target) + name
                                 : tDir + (HasWildcards(tName) ? ApplyPattern(tName, name) : tName);
        if (showNames) PrintLn(sh, from);
        // Must come before CopyFile, which would empty the target while it is still the source.
        if (SameFile(from, to)) {
            PrintLn(sh, "File cannot be copied onto itself");
            ++failures;
            continue;
        }
        bool targetFault = false;
        sh.out.flush();  // a copy to CON writes straight to the console
        // Appending starts only after one file has been copied, so the first one replaces an old
        // target instead of growing it.
        rc = CopyFile(from, to, concatenate && copied > 0, targetFault);
        if (rc != dos::errOk) {
            PrintLn(sh, CopyError(rc) + " - " + (targetFault ? to : from));
            ++failures;
            // When joining, going on would leave a gap in the middle of the result. Separate
            // copies do not depend on each other and continue.
            if (concatenate) break;
            continue;
        }
        ++copied;
    }
    char line[64];
    // Files joined into one target count as one: three joined sources report 1, three separate
    // copies report 3.
    std::snprintf(line, sizeof line, "%9d file(s) copied", concatenate && copied > 0 ? 1 : copied);
    PrintLn(sh, line);
    return failures == 0 ? 0 : 1;
}

int CmdDel(Shell& sh, std::string_view tail) {
    Arguments args = ParseArguments(tail);
    if (args.words.empty()) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    std::string pattern = args.words[0];
    std::string dir;
    std::vector<std::string> names;
    bool all = MatchesEverything(pattern) || pattern.back() == '\\' || IsDirectory(pattern);
    // The search runs before the question, so a directory without files gives an error and no
    // prompt.
    uint16_t rc = MatchFiles(pattern, dir, names);
    if (rc != dos::errOk) {
        PrintLn(sh, DosMessage(rc));
        return 1;
    }
    if (all) {
        PrintLn(sh, "All files in directory will be deleted!");
        Print(sh, "Are you sure (Y/N)?");
        // The question has no line end, so it is flushed to be visible before the read waits.
        sh.out.flush();
        std::string answer;
        // End of input counts as an empty answer, which means no.
        if (!std::getline(sh.in, answer)) answer.clear();
        PrintLn(sh);
        answer = Upper(Trim(answer));
        // Only the first letter counts, so "yes" is accepted. Declining deletes nothing and still
        // returns 0.
        if (answer.empty() || answer[0] != 'Y') return 0;
    }
    int failures = 0;
    // One file that cannot be erased does not stop the others; it only turns the result into 1.
    for (const std::string& name : names) {
        rc = dos::Erase(dir + name);
        if (rc != dos::errOk) {
            PrintLn(sh, DosMessage(rc) + " - " + dir + name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int CmdRen(Shell& sh, std::string_view tail) {
    Arguments args = ParseArguments(tail);
    if (args.words.size() < 2) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    // The new name is joined to the source's directory below, so it may not bring a drive or
    // directory of its own.
    if (args.words[1].find_first_of(":\\") != std::string::npos) {
        PrintLn(sh, "Invalid parameter");
        return 1;
    }
    std::string dir;
    std::vector<std::string> names;
    uint16_t rc = MatchFiles(args.words[0], dir, names);
    if (rc != dos::errOk) {
        PrintLn(sh, rc == dos::errFileNotFound ? "Duplicate file name or file not found" : DosMessage(rc));
        return 1;
    }
    int failures = 0;
    for (const std::string& name : names) {
        // A pattern is uppercased and filled in from each old name. A plain name is used as typed,
        // and every match gets that same name.
        std::string to = HasWildcards(args.words[1]) ? ApplyPattern(Upper(args.words[1]), name)
                                                     : args.words[1];
        rc = dos::Rename(dir + name, dir + to);
        if (rc != dos::errOk) {
            PrintLn(sh, rc == dos::errAccessDenied || rc == dos::errFileExists || rc == dos::errFileNotFound
                            ? "Duplicate file name or file not found"
                            : DosMessage(rc));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int CmdType(Shell& sh, std::string_view tail) {
    Arguments args = ParseArguments(tail);
    if (args.words.empty()) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    const std::string& name = args.words[0];
    // TYPE opens exactly one file by name and runs no search, so a pattern cannot be resolved
    // here.
    if (HasWildcards(name)) {
        PrintLn(sh, "Invalid filename or file not found");
        return 1;
    }
    int handle = -1;
    uint16_t rc = dos::Open(name, dos::omRead, handle);
    if (rc != dos::errOk) {
        PrintLn(sh, rc == dos::errFileNotFound || rc == dos::errPathNotFound
                        ? "File not found - " + name
                        : DosMessage(rc) + " - " + name);
        return 1;
    }
    char buf[4096];
    uint32_t got = 0;
    bool end = false;
    // Testing end first avoids another read after the end mark, so rc stays errOk.
    while (!end && (rc = dos::Read(handle, buf, sizeof buf, got)) == dos::errOk && got > 0) {
        std::string_view chunk(buf, got);
        // 0x1A ends a DOS text file: of "abc", 0x1A, "def" only "abc" is printed.
        size_t eof = chunk.find('\x1A');
        if (eof != std::string_view::npos) {
            chunk = chunk.substr(0, eof);
            end = true;
        }
        std::string text;
        // Dropping carriage returns one by one also works when a line end is split between two
        // buffers.
        for (char c : chunk)
            if (c != '\r') text += c;
        Print(sh, text);
    }
    dos::Close(handle);
    // A read error is reported after the text that came before it has already been printed.
    if (rc != dos::errOk) {
        PrintLn(sh, DosMessage(rc) + " - " + name);
        return 1;
    }
    return 0;
}

}  // namespace cmd
