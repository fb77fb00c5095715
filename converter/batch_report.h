// What the desktop learns of a batch: its progress on the program's taskbar entry
// while it converts, and, when a batch of several files ends while the user works in
// another window, one notification that counts what it did:
// "Brisktune: 298 converted, 2 failed" (", 3 stopped" when a stop left files
// unconverted). The conversion job calls these four at the batch's start, at every
// move of the current row's percentage, at every row's end and at the batch's end,
// on the GUI thread. Nothing here waits for the desktop or reports its absence.
#pragma once

#include <stdint.h>

#include <string>

namespace brisktune {

// The batch under way, as the desktop is told of it (AppState::batch). One batch runs
// at a time, on the GUI thread; the record is made anew at every batch's start.
struct BatchRecord {
    int ticked = 0;         // rows the batch set out to convert
    int done = 0;           // rows it has finished, converted or failed
    int converted = 0;      // of those, rows that read "Complete"
    int failed = 0;         // and rows that read "Failed"
    int rowPercent = 0;     // the current row's highest percentage so far
    int shownPercent = -1;  // the batch's percentage on the taskbar entry; -1 while
                            // the entry shows none
};

// A batch begins: its rows are the list's ticked rows; the taskbar entry shows 0 %.
void BatchReportBegin();

// The current row's encoder has reached `percent` (0 to 100) of it. The taskbar entry
// follows when the batch's whole percentage moves: (rows done + this row's share) /
// ticked rows. A row's share never goes back.
void BatchReportProgress(int32_t percent);

// The current row ended, its Converted cell reading `outcome`: "Complete" counts as
// converted, "Failed" as failed (both move the batch on), anything else (a stop's
// "0 %") as stopped.
void BatchReportRowDone(const char* outcome);

// The batch has ended: the notification (a batch of more than one file, the main
// window not the active window), then the progress leaves the taskbar entry.
void BatchReportEnd();

// The notification's text for a batch's counts.
std::string BatchSummary(int converted, int failed, int stopped);

}  // namespace brisktune
