/*
 * Keeps the counts behind brisktune-cli's status line and prints each file's outcome around it.
 * StartProgress must come first, because it sizes one running share per slot and resets the
 * counters. ReportRunning records a slot's partial weight. ReportFinished and ReportSkipped zero
 * that slot before adding the file's whole weight, so no file is counted twice. Every printed
 * message clears the status line first and forces a redraw after, which keeps the message above
 * the line.
 */
#include "cli/progress_display.h"

#include <stdio.h>

#include "cli/shown_text.h"

void StartProgress(ProgressDisplay& display, bool live, bool quiet, int total, uint64_t totalWeight, int slots)
{
    // Quiet mode never keeps a status line, so DrawProgress and ClearProgress do nothing then.
    display.live = live && !quiet;
    display.quiet = quiet;
    display.total = total;
    display.done = 0;
    display.totalWeight = totalWeight;
    display.doneWeight = 0;
    display.runningWeight.assign(slots > 0 ? static_cast<size_t>(slots) : 0, 0);
    display.started = std::chrono::steady_clock::now();
    // Backdating the last draw by a second lets the first unforced DrawProgress draw at once.
    display.lastDrawn = display.started - std::chrono::seconds(1);
    display.lineShown = false;
}

void ReportRunning(ProgressDisplay& display, int slot, uint64_t weight, int percent)
{
    if (slot < 0 || static_cast<size_t>(slot) >= display.runningWeight.size())
        return;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // For example a weight of 2000 at 37 % counts as 740 toward the audio done.
    display.runningWeight[static_cast<size_t>(slot)] = weight * static_cast<uint64_t>(percent) / 100;
}

void ReportFinished(ProgressDisplay& display, int slot, uint64_t weight, const std::string& source,
                    const std::string& output, const std::string& reason)
{
    // The running share is dropped before the full weight is added, so the file is not counted
    // twice; a slot of -1 changes no share.
    if (slot >= 0 && static_cast<size_t>(slot) < display.runningWeight.size())
        display.runningWeight[static_cast<size_t>(slot)] = 0;
    display.done += 1;
    display.doneWeight += weight;
    // Quiet mode suppresses successes only; failures are always printed.
    if (reason.empty() && display.quiet)
        return;
    ClearProgress(display);
    // One line per file, whatever the names hold.
    if (reason.empty()) {
        printf("converted: %s -> %s\n", ShownPath(source).c_str(), ShownPath(output).c_str());
        fflush(stdout);
    } else {
        fprintf(stderr, "failed: %s: %s\n", ShownPath(source).c_str(), EscapedControls(reason).c_str());
        fflush(stderr);
    }
    DrawProgress(display, true);
}

void ReportSkipped(ProgressDisplay& display, const std::string& source, const std::string& output, uint64_t weight,
                   int slot)
{
    if (slot >= 0 && static_cast<size_t>(slot) < display.runningWeight.size())
        display.runningWeight[static_cast<size_t>(slot)] = 0;
    display.done += 1;
    display.doneWeight += weight;
    if (display.quiet)
        return;
    ClearProgress(display);
    printf("skipped: %s -> %s is already there\n", ShownPath(source).c_str(), ShownPath(output).c_str());
    fflush(stdout);
    DrawProgress(display, true);
}

void ReportNote(ProgressDisplay& display, const std::string& source, const std::string& note)
{
    ClearProgress(display);
    fprintf(stderr, "note: %s: %s\n", ShownPath(source).c_str(), note.c_str());
    fflush(stderr);
    DrawProgress(display, true);
}

void ReportAlbum(ProgressDisplay& display, const std::string& folder, const std::string& gain, int files, int skipped)
{
    if (display.quiet)
        return;
    ClearProgress(display);
    std::string left;
    if (skipped > 0)
        left = "; " + std::to_string(skipped) +
               (skipped == 1 ? " skipped file keeps its" : " skipped files keep their") + " own values";
    printf("album gain: %s: %s over %d file%s%s\n", ShownPath(folder).c_str(), gain.c_str(), files,
           files == 1 ? "" : "s", left.c_str());
    fflush(stdout);
    DrawProgress(display, true);
}

std::string FormatDuration(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Rounds to the nearest second, so 3599.6 becomes 3600 and prints as "1:00:00".
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void DrawProgress(ProgressDisplay& display, bool force)
{
    if (!display.live)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - display.lastDrawn < std::chrono::milliseconds(100))
        return;
    display.lastDrawn = now;
    uint64_t reached = display.doneWeight;
    for (uint64_t part : display.runningWeight)
        reached += part;
    // The share comes from source weights, falls back to the file count when no weight is known,
    // and is 1 for an empty run.
    double share = display.totalWeight ? static_cast<double>(reached) / static_cast<double>(display.totalWeight)
                                       : (display.total ? static_cast<double>(display.done) / display.total : 1.0);
    if (share > 1)
        share = 1;
    double elapsed = std::chrono::duration<double>(now - display.started).count();
    // The rate so far is projected onto the rest: 30 seconds at 25 % leaves 90, "1:30 left"; below
    // 1 % no estimate is given.
    std::string left = share > 0.01 ? FormatDuration(elapsed * (1 - share) / share) + " left" : "time left unknown";
    // The carriage return goes back to the line's start and the closing escape erases the rest of
    // a longer earlier line.
    printf("\r%d of %d files done, %d %% of the audio, %s\x1b[K", display.done, display.total,
           static_cast<int>(share * 100), left.c_str());
    fflush(stdout);
    display.lineShown = true;
}

void ClearProgress(ProgressDisplay& display)
{
    if (!display.live || !display.lineShown)
        return;
    printf("\r\x1b[K");
    fflush(stdout);
    display.lineShown = false;
}
