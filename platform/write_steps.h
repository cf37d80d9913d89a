#pragma once

namespace platform {

// The steps every file write of atomic_file makes, in order: the crash tests end a writing
// process at each of them, the full-disk tests fail each, and check what is left on the disk.
enum class WriteStep {
    Open,        // the temporary file, or the file appended to
    Write,       // each write of the data
    Sync,        // the data flushed to the disk
    Name,        // the temporary file given its final name
    SyncFolder,  // the name flushed to the disk
};

// Called before each step with the step; returns 0 to make it, or the errno the step then fails
// with. The programs set none.
using WriteStepHook = int (*)(WriteStep step);
void SetWriteStepHook(WriteStepHook hook);

}  // namespace platform
