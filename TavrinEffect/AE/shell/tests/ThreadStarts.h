// The thread starts of the test program, made to fail on demand as a system that can start no more
// threads does, or to hand the next thread a heap that refuses every block (with FailingHeap). The
// program's pthread_create stands in for the C library's for every module of the process, the plug-ins
// included.
#pragma once

namespace testthreads {

/// The next thread start of the process fails with EAGAIN.
void RefuseNextStart();
/// The next thread started runs with a heap that refuses every block.
void StarveNextThread();
/// Whether an armed fault is still waiting for its start.
bool FaultPending();
/// False in the sanitizer builds, whose runtimes own the thread starts: there no fault is met.
bool StartsCanFail();

}  // namespace testthreads
