/*
 * Splits the processors among busy workers: one stream each while files wait, otherwise an even
 * share with the remainder going to the latest hand-outs.
 */
#include "cli/stream_shares.h"

#include <algorithm>

std::vector<int> ShareStreams(int cores, const std::vector<long>& handedOut, size_t waiting)
{
    std::vector<int> shares(handedOut.size(), 0);
    std::vector<size_t> busy;
    for (size_t i = 0; i < handedOut.size(); ++i)
        if (handedOut[i] >= 0)
            busy.push_back(i);
    if (busy.empty())
        return shares;
    // Example: 8 cores, 3 busy, none waiting gives each 2, remainder 2, so shares 3, 3, 2.
    const int each = waiting > 0 ? 1 : std::max(1, cores / static_cast<int>(busy.size()));
    int remainder = waiting > 0 ? 0 : std::max(0, cores - each * static_cast<int>(busy.size()));
    // The latest hand-outs first for the remainder.
    std::sort(busy.begin(), busy.end(), [&](size_t a, size_t b) { return handedOut[a] > handedOut[b]; });
    for (size_t i : busy) {
        shares[i] = each + (remainder > 0 ? 1 : 0);
        if (remainder > 0)
            --remainder;
    }
    return shares;
}
