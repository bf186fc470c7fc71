// What a pool thread gives back when a job of it ends.
#pragma once

// Frees the crypto library's state of the calling thread (its error queue and the like). Qt's pool threads
// are detached: state that they would free as they exit can outlast the application's end, where the
// library's own cleanup at exit no longer frees it.
void releaseWorkerThreadState();
