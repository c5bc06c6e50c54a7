/*
 * Runs the callback in a loop: a zero return ends it as success, and RetryWanted, read after
 * ShowDosError, decides whether a failure is tried again.
 */
#include "shell/programs/write_retry.h"

#include "shell/core/globals.h"
#include "shell/ui/message_box.h"

bool WriteWithRetry(const std::function<uint16_t()>& write) {
    for (;;) {
        const uint16_t rc = write();
        if (rc == 0) return true;
        ShowDosError(rc);
        if (!RetryWanted) return false;
    }
}
