/*
 * Maps an anonymous shared region of `count` atomic ints and keeps its address and count in a heap
 * record. sharedNumber hands out pointers into it, checked against the count. releaseSharedNumbers
 * unmaps the region with the same size and deletes the record.
 */
#include "platform/shared_numbers.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <new>

namespace platform {

static_assert(std::atomic<int>::is_always_lock_free, "a lock inside an atomic would not be shared");

struct SharedNumbers {
    std::atomic<int>* numbers = nullptr;
    size_t count = 0;
};

SharedNumbers* createSharedNumbers(size_t count, std::string* error)
{
    // A count of 0 still maps one slot, since mmap refuses a length of zero. releaseSharedNumbers
    // computes the same size to unmap it.
    const size_t bytes = (count ? count : 1) * sizeof(std::atomic<int>);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        if (error)
            *error = std::string("Cannot share memory with the workers: ") + strerror(errno);
        return nullptr;
    }
    auto* shared = new SharedNumbers;
    shared->numbers = static_cast<std::atomic<int>*>(mapped);
    shared->count = count;
    for (size_t i = 0; i < count; ++i)
        new (&shared->numbers[i]) std::atomic<int>(0);
    return shared;
}

std::atomic<int>* sharedNumber(SharedNumbers* numbers, size_t index)
{
    // A null record, or an index at or past the count, gives null.
    return numbers && index < numbers->count ? &numbers->numbers[index] : nullptr;
}

void releaseSharedNumbers(SharedNumbers* numbers)
{
    if (!numbers)
        return;
    munmap(numbers->numbers, (numbers->count ? numbers->count : 1) * sizeof(std::atomic<int>));
    delete numbers;
}

}  // namespace platform
