// The tree cache KOVTREE?.DAT: the file the shell reads must be refused or
// give a tree whose cache, written again, reads as the same tree; a
// directory made below any of its records and removed again leaves the tree
// as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"

namespace {

bool Same(const std::vector<TreeRec>& a, const std::vector<TreeRec>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Level != b[i].Level || a[i].Name != b[i].Name) return false;
    return true;
}

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string c = fuzz::DriveC();
    InstallDir = "C:\\";
    CurrentDir = "C:\\";
    fuzz::WriteHostFile(c + "/KOVTREEC.DAT", data, size);

    std::vector<TreeRec> recs;
    const bool read = ReadTreeCache(recs);
    std::vector<TreeRec> decoded;
    const bool decodes = DecodeTree(std::string(reinterpret_cast<const char*>(data), size), 'C', decoded);
    if (read != decodes || !Same(recs, decoded)) Finding("the cache file reads otherwise than its bytes");
    if (!read) {
        if (!recs.empty()) Finding("a refused cache left records");
        return 0;
    }

    std::vector<TreeRec> again;
    if (!DecodeTree(EncodeTree(recs), 'C', again) || !Same(recs, again))
        Finding("the tree, written again, reads as another");

    // A new directory below a record (where its path fits) and its removal.
    const int count = static_cast<int>(recs.size());
    const int b = size > 0 ? data[size - 1] % count : 0;
    const std::string path = TreeRecPath(recs, b);
    if (path.size() < 3) Finding("a record has no path");
    std::string rest = path.substr(3);
    rest += rest.empty() ? "ZZNEW" : "\\ZZNEW";
    if (static_cast<int>(path.size() + 6) > kTreePathMax) return 0;
    std::vector<TreeRec> changed = recs;
    if (!InsertTreeRec(changed, rest)) return 0;  // the name was there, or the tree is full
    std::vector<TreeRec> written;
    if (!DecodeTree(EncodeTree(changed), 'C', written) || !Same(changed, written))
        Finding("the tree with a new directory does not read back");
    if (!RemoveTreeRec(changed, rest) || !Same(changed, recs))
        Finding("the new directory's removal did not give the tree back");
    return 0;
}
