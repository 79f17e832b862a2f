#pragma once
// The signals a command-line program takes in one thread: SIGINT and SIGTERM, which end a
// run, and SIGHUP, which may ask for a reload instead (the handler is told which came). They
// are blocked in every thread but the one that handles them, so that no thread of a library (a
// web server's, a database writer's) takes one, and the waits of the handling thread are cut
// short by it. BlockStopSignals comes first, before anything starts a thread (each thread
// started afterwards inherits the block); HandleStopSignals then in the thread that is to
// handle them, once the others have started. A signal that comes in between waits, and is
// handled then.
namespace plat {

// Blocks the stop signals in the calling thread.
void BlockStopSignals();

// Installs onStop for the stop signals and unblocks them in the calling thread alone. onStop
// runs in that thread with errno saved before it and restored after it; it must do only what
// is safe in a signal handler.
void HandleStopSignals(void (*onStop)(int signal));

}  // namespace plat
