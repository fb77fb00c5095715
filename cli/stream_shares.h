// How brisktune-cli shares the processors among the files it converts at once.
//
// A file's encoder can run several streams at once (conversion/stream_encode.h), so a
// processor that no other file needs is given to a file that is converting. While
// files still wait for a worker, each busy worker's file has one stream: the waiting
// files take the other processors as soon as a worker is free. Once none waits, all
// the processors are shared among the files being converted, and again whenever one
// of them ends, so the last file of a run, or one long file, uses every processor.
#pragma once

#include <stddef.h>

#include <vector>

// The streams each worker's file may use now. `handedOut[i]` is the order in which
// worker i's file was handed out (any increasing count), or -1 for an idle worker,
// which gets 0. `cores` (at least 1) are the processors to fill; `waiting` the files
// not handed out yet. Once none waits, every busy worker gets cores / busy streams, and
// the remainder goes one each to the files handed out last, which have the most left
// to do. Every busy worker gets at least 1.
std::vector<int> ShareStreams(int cores, const std::vector<long>& handedOut, size_t waiting);
