// The lines a brisktune-cli worker sends its parent about the file it converts, one
// message a line (see cli/workers.h for when each is sent):
//   "P <index> <percent>"  progress, 0 to 100
//   "N <index> <notes>"    converted, but see the notes (one line: controls escaped)
//   "S <index> <count>"    a book split by its chapters became that many MP3s
//   "A <index>"            what the file gives its album lies in the worker's folder
//   "O <index> <path>"     converted under this name (numbered when the MP3 was complete)
//   "K <index>"            skipped: an MP3 lay at its name when its MP3 was complete
//   "C <index>"            converted
//   "F <index> <reason>"   failed, with the reason (one line: controls escaped)
// <index> is the job's place in the run's list.
#pragma once

#include <string>

enum class WorkerMessageKind {
    Progress,   // P
    Note,       // N
    Split,      // S
    Album,      // A
    Named,      // O
    Skipped,    // K
    Converted,  // C
    Failed,     // F
};

struct WorkerMessage {
    WorkerMessageKind kind = WorkerMessageKind::Progress;
    int index = 0;     // 0 or more
    int number = 0;    // Progress: the percent; Split: the count of MP3s
    std::string text;  // Note: the notes; Named: the path; Failed: the reason
};

// The message as its line, without a line end. Control characters in `text` are
// escaped (EscapedControls), so the line is one line whatever the text holds.
std::string EncodeWorkerMessage(const WorkerMessage& message);

// Reads a line EncodeWorkerMessage wrote into *message. False for any other line (an
// unknown kind, a missing or malformed number, text where none belongs), with
// *message unspecified.
bool ParseWorkerMessage(const std::string& line, WorkerMessage* message);
