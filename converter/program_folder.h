// The window program's folder: where the decoder, lame_enc.so and tonekit.so lie.
//
// Process-wide, filled once by FindProgramFolder at start-up and read by the
// conversion job, which hands it to the conversion engine with every entry.
// Zero-terminated UTF-8; "" when the path could not be read or would not fit (a
// longer path is left out, never cut).
#pragma once

#include "conversion/decoder_process.h"

extern char modulePath[kPathBufferSize];     // full path of the running program file
extern char programFolder[kPathBufferSize];  // modulePath up to and including its last
                                             // '/', case kept (e.g. "/opt/BRISKTUNE/")

// Fills modulePath and programFolder from the running program's path.
void FindProgramFolder();

// True when the program runs as a package installs it: the desktop's application menu
// already holds its entry, <program folder>/../../share/applications/<entry> (for
// /usr/lib/brisktune/ that is /usr/share/applications/). `entryName` is the desktop
// entry's file name. Needs FindProgramFolder first; false without a program folder.
bool ProgramHasMenuEntry(const char* entryName);
