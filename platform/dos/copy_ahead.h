// Copies of whole files on worker threads, for the file commands: the
// command opens and makes the two files through the layer, in its own
// order, and hands their host descriptors over; a worker moves the bytes,
// puts the times and the execute bits on the copy and closes both. Workers
// never touch the layer's state (handles, caches, current directory), so
// the layer stays on the thread of the command.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/host_files.h"

namespace dos {

struct CopyJob;
using CopyJobRef = std::shared_ptr<CopyJob>;

// What became of a job, told the way CopyBetween tells it: readError is
// what Read would have said, writeFailed a write error or a full disk,
// closeError what closing the copy said.
struct CopyAheadResult {
    int64_t bytes = 0;
    uint16_t readError = 0;
    bool writeFailed = false;
    uint16_t closeError = 0;
};

// The workers a command may use here: one where this process may run on
// two processors or more, else none. The walk on the command's own thread
// (the opens, the creates) is what takes the time of a tree of small files;
// one worker takes the rest of each file off it, and a second only makes
// the two contend for the same directories and journal.
int CopyAheadWorkers();

// The two ends of a copy that may go to a worker: the source opened for
// reading (as Open with omRead), the new file made as CreateNewLike makes
// it with the archive attribute; what only the copy needs is left to the
// worker, or done at the handle's first other use.
uint16_t OpenToCopy(std::string_view path, int& handle);
uint16_t CreateCopyTarget(std::string_view path, std::string_view original, int& handle);

// Hands the copy of the open file from to the new file to (both handles are
// closed for DOS on return, their descriptors go to the job), with times
// put on the copy once its bytes are in and the execute bits of from.
// Null, with both handles as they were, where the copy stays with the
// caller: a device, a drive told to fail or to be slow, a copy onto a disk
// image or a remote folder (their servers see one writer's order of writes;
// reads from one may run ahead), a write-protected drive, or no workers.
CopyJobRef StartCopyAhead(int fromHandle, int toHandle, const HostTimes& times);
// The bytes the job has copied so far.
int64_t CopyAheadDone(const CopyJob& job);
bool CopyAheadFinished(const CopyJob& job);
// Waits for the job at most ms milliseconds; true once it has finished.
bool WaitCopyAhead(const CopyJob& job, int ms);
// The result of a finished job (waits for it if need be).
CopyAheadResult FinishCopyAhead(CopyJob& job);
// Waits for every job and ends the workers (the end of a command).
void EndCopyAhead();
// Jobs started since this process began (for the tests: the path is taken).
long long CopyAheadJobsStarted();

// The kernel cannot copy between some pairs of drives (other file systems,
// a server without the call): once one copy has found that out, the rest of
// the command goes through a buffer at once. A command forgets what it
// learnt when it begins, as drives may be mounted anew between commands.
bool KernelCopyFails(int fromDrive, int toDrive);
void NoteKernelCopyFails(int fromDrive, int toDrive);
void ForgetKernelCopyPairs();

namespace detail {
// The host side of two open handles for a job, taken out of the handle
// table (handles.cpp); false, with nothing taken, where the copy must stay
// on the calling thread.
struct HostPair {
    int fromFd = -1, toFd = -1;
    int fromDrive = 0, toDrive = 0;
    bool execBitsDiffer = true;  // the execute bits may need copying
    bool blockingToSet = false;  // the source was opened without waiting
    // The new file's attribute record, still to be written (empty: none).
    const char* attrName = "";
    std::string attrRecord;
};
bool TakeHostPair(int fromHandle, int toHandle, HostPair& pair);
// The errors of the kernel's copy that say it cannot copy between the two.
inline bool KernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}
}  // namespace detail

}  // namespace dos
