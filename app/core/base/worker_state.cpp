/*
 * Asks OpenSSL to free the per-thread state of the calling thread.
 */
#include "app/core/base/worker_state.h"

#include <openssl/crypto.h>

void releaseWorkerThreadState() {
    OPENSSL_thread_stop();
}
