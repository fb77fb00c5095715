// Numbers a parent process writes while the workers it forked read them: an anonymous
// shared mapping, which every worker started after it is made inherits at the same
// address. brisktune-cli keeps one per worker there, the encoder streams the file it
// converts may use now, raised when other workers run out of files.
//
// The numbers are lock-free atomics, which work across processes on a shared
// mapping. Nothing here keeps static state: the mapping lives in the record.
#pragma once

#include <stddef.h>

#include <atomic>
#include <string>

namespace platform {

struct SharedNumbers;

// Maps `count` numbers, each 0. Null, with the reason in *error, when the system has
// no memory for it. The record belongs to the caller until releaseSharedNumbers.
SharedNumbers* createSharedNumbers(size_t count, std::string* error = nullptr);

// Number `index` (below the count), valid until the record is released; in a worker
// forked after createSharedNumbers, the same number as the parent's.
std::atomic<int>* sharedNumber(SharedNumbers* numbers, size_t index);

// Unmaps the numbers in this process (a worker's copy stays until it ends) and frees
// the record. Null is ignored.
void releaseSharedNumbers(SharedNumbers* numbers);

}  // namespace platform
