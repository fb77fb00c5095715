#include "converter/conversion_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "conversion/convert_entry.h"
#include "conversion/decoder_process.h"
#include "conversion/file_paths.h"
#include "conversion/output_names.h"
#include "converter/app_state.h"
#include "converter/batch_report.h"
#include "converter/control_ids.h"
#include "converter/program_folder.h"
#include "converter/status_pump.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/list_view.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/worker_process.h"

namespace brisktune {

namespace {

constexpr int32_t kBitrates[4] = {256, 128, 64, 32};

// How long Convert stays deaf after a Stop, and after the batch that a Stop ended: a
// double click on Stop delivers its second click to the same button.
constexpr int64_t kQuietAfterStopMs = 500;

int64_t steadyMilliseconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Menu items greyed while a batch runs; "Download More Software ..." stays usable.
constexpr int kMenuItemsOfBatch[] = {
    kMenuAddFiles,      kMenuAddFolder,    kMenuExit,       kMenuSelectAll,  kMenuSelectNone,      kMenuRemove,
    kMenuConvert,       kMenuChangeFolder, kMenuExplore,    kMenuSameFolder, kMenuQualityVeryHigh, kMenuQualityHigh,
    kMenuQualityMedium, kMenuQualityLow,   kMenuOnlineHelp, kMenuAbout,      kMenuSplitChapters,
};

void setMenuItems(bool enabled)
{
    for (int id : kMenuItemsOfBatch)
        platform::setMenuItemEnabled(app().mainWindow, id, enabled);
}

// Copies a cell, since LVGetText's slots are overwritten ten calls later.
std::string cell(int row, int column)
{
    return tk().LVGetText(app().mainWindow, kIdFileList, row, column);
}

void setCell(int row, int column, const char* text)
{
    tk().LVSetText(app().mainWindow, kIdFileList, static_cast<uint32_t>(row), column, text, 1);
}

// The reason a row failed stays on its Converted cell as a tooltip after the status
// line has moved on; "" removes it.
void setFailureTip(int row, const std::string& reason)
{
    platform::setListCellToolTip(platform::controlOf(app().mainWindow, kIdFileList), row, kColumnConverted,
                                 reason.c_str());
}

// Keeps the window alive while the decoder runs (faad reports after every few frames,
// so the window is pumped once a screen frame) and ends the decoder on Stop.
int watchDecoder(int /*state*/, const char* /*output*/, uint32_t /*size*/, void* /*context*/)
{
    PumpMessagesAtFrameRate();
    return app().stopRequested ? 0 : 1;
}

// The MP3s a batch has named so far: its claimed paths, and each book's chapters.
struct BatchNames {
    OutputNameKeeper keeper;        // what ClaimOutputPath numbers past
    std::set<std::string> written;  // the same, as NormalPath spells them, for a book's chapters
    void take(const std::string& path)
    {
        keeper.taken.insert(path);
        written.insert(NormalPath(path));
    }
};

// Converts the row in currentRow; the text its Converted cell ends with.
const char* convertRow(BatchNames& names)
{
    AppState& st = app();
    const int row = static_cast<int>(st.currentRow);
    const std::string name = cell(row, kColumnName);
    const std::string path = cell(row, kColumnPath);
    const std::string folder =
        st.settings.sameFolder ? cell(row, kColumnFolder) : std::string(st.settings.outputFolder);

    std::string output = ClaimOutputPath(names.keeper, OutputPathFor(folder, name));
    if (!output.empty())
        names.take(output);
    ConvertResult result;
    if (output.empty()) {
        result.outcome = ConvertOutcome::Failed;
        result.reason = "the MP3's path would be longer than 1,023 bytes";
    } else {
        ConvertRequest request;
        request.binding = &st.binding;
        request.sourcePath = path.c_str();
        request.outputPath = output.c_str();
        request.bitrate = kBitrates[st.settings.qualityIndex & 3];
        request.tempWavPath = st.temp.wavPath.c_str();
        request.programFolder = programFolder;
        request.progress = ConversionProgress;
        request.decoderObserver = watchDecoder;
        // The window converts one file at a time, on every processor.
        request.encoderStreams = platform::processorCount();
        request.keepStopped = true;
        // With Split Audiobooks By Chapter, a book with chapters becomes a folder of
        // chapter MP3s (request.split as it is: each part a whole chapter, the names
        // as this file system allows them); the row reads Complete as for one MP3.
        request.splitChapters = st.options.splitByChapter;
        // A book's chapters and the batch's other MP3s never take one name, whichever
        // comes first: the chapters are numbered past what the batch wrote, and later
        // rows past the chapters.
        request.batchOutputs = &names.written;
        result = ConvertEntry(request);
        if (result.book)
            for (const std::string& chapter : result.outputs)
                names.take(chapter);
    }
    if (st.stopRequested)
        return "0 %";
    if (result.outcome == ConvertOutcome::Failed) {
        // The entry is marked and the batch goes on; the reason stays visible until the
        // next entry is taken up.
        std::fprintf(stderr, "brisktune: %s: %s\n", path.c_str(), result.reason.c_str());
        SetStatus(tk().strcat5("Failed To Convert ", name.c_str(), " : ", result.reason.c_str(), nullptr));
        setFailureTip(row, result.reason);
        PumpMessages();
        return "Failed";
    }
    // Converted, with something about its tags worth knowing (a picture left out).
    if (!result.notes.empty())
        std::fprintf(stderr, "brisktune: %s: %s\n", path.c_str(), result.notes.c_str());
    return result.outcome == ConvertOutcome::Converted ? "Complete" : "0 %";
}

}  // namespace

void RunConversion()
{
    AppState& st = app();
    WindowHandle w = st.mainWindow;
    const TonekitBinding& t = tk();
    if (st.jobRunning) {
        // Stop; once asked for, the stop is being carried out and further clicks change
        // nothing.
        if (st.stopRequested)
            return;
        platform::setEnabled(platform::controlOf(w, kIdConvert), false);
        st.stopRequested = 1;
        st.convertQuietUntil = steadyMilliseconds() + kQuietAfterStopMs;
        return;
    }
    // Deliberately not the plain toggle: a click this soon after a Stop belongs to it.
    if (steadyMilliseconds() < st.convertQuietUntil)
        return;
    // A folder still being added: Convert is greyed until its files are all listed.
    if (st.addingFolders)
        return;
    if (t.LVGetItemCount(w, kIdFileList) == 0)
        return;
    // Without the decoder nothing could be converted: say so before anything starts.
    if (!DecoderPresent(programFolder)) {
        platform::messageBox(w,
                             t.strcat5("The decoder (faad) is missing from ", programFolder, nullptr, nullptr, nullptr),
                             "ERROR", platform::MessageIcon::Error, platform::MessageButtons::Ok);
        return;
    }

    st.jobRunning = 1;
    ++st.busyDepth;
    t.EnableWindows10(w, 0, kIdAddFiles, kIdSelectAll, kIdChangeFolder, kIdAddFolder, kIdSelectNone, kIdExplore,
                      kIdRemove, kIdFileList, kIdQuality, kIdSameFolder);
    t.EnableWindows10(w, 0, kIdStayOnTop, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    setMenuItems(false);
    platform::setText(platform::controlOf(w, kIdConvert), "Stop");
    SetStatus("Preparing To Convert ...");
    BatchReportBegin();
    PumpMessages();

    BatchNames names;
    const int count = t.LVGetItemCount(w, kIdFileList);
    for (int row = 0; row < count; ++row) {
        if (!t.LVGetCheck(w, kIdFileList, row))
            continue;
        if (st.stopRequested)
            break;
        st.currentRow = static_cast<uint32_t>(row);
        st.shownPercent = -1;
        setCell(row, kColumnConverted, "preparing ...");
        setFailureTip(row, "");
        SetStatus(t.strcat5("Preparing To Convert ", cell(row, kColumnName).c_str(), " ...", nullptr, nullptr));
        PumpMessages();
        const char* outcome = convertRow(names);
        setCell(static_cast<int>(st.currentRow), kColumnConverted, outcome);
        BatchReportRowDone(outcome);
    }

    // Everything comes back but Convert, which stays greyed through the last pump: a
    // click taken there would reach a batch that is ending.
    platform::setEnabled(platform::controlOf(w, kIdConvert), false);
    t.EnableWindows10(w, 1, kIdAddFiles, kIdSelectAll, kIdChangeFolder, kIdAddFolder, kIdSelectNone, kIdExplore,
                      kIdRemove, kIdFileList, kIdQuality, kIdSameFolder);
    t.EnableWindows10(w, 1, kIdStayOnTop, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    setMenuItems(true);
    platform::setMenuItemEnabled(w, kMenuConvert, false);
    ApplySettings();
    platform::setProgress(platform::controlOf(w, kIdProgress), 0);
    SetStatus("Idle.");
    BatchReportEnd();
    PumpMessages();
    --st.busyDepth;
    if (st.stopRequested)
        st.convertQuietUntil = std::max(st.convertQuietUntil, steadyMilliseconds() + kQuietAfterStopMs);
    st.jobRunning = 0;
    st.stopRequested = 0;
    // The batch has ended: the button is Convert again.
    if (st.mainWindow) {
        platform::setText(platform::controlOf(st.mainWindow, kIdConvert), "Convert");
        platform::setEnabled(platform::controlOf(st.mainWindow, kIdConvert), true);
        platform::setMenuItemEnabled(st.mainWindow, kMenuConvert, true);
    }
}

int32_t ConversionProgress(int32_t percent)
{
    AppState& st = app();
    if (st.stopRequested)
        return 0;
    // The encoder reports after every piece, some 1,600 times for ten minutes, but the
    // figure moves only 100 times: the texts are rewritten when it moves, while the
    // window is still pumped once a frame.
    if (percent == st.shownPercent) {
        PumpMessagesAtFrameRate();
        return 1;
    }
    st.shownPercent = percent;
    BatchReportProgress(percent);
    WindowHandle w = st.mainWindow;
    const TonekitBinding& t = tk();
    const int row = static_cast<int>(st.currentRow);
    platform::setProgress(platform::controlOf(w, kIdProgress), percent);
    const std::string name = cell(row, kColumnName);
    std::string number = t.dw2sz(percent);
    SetStatus(t.strcat5("Converting ", name.c_str(), " to MP3 ... ", number.c_str(), " % Complete"));
    setCell(row, kColumnConverted, t.strcat5(number.c_str(), " %", nullptr, nullptr, nullptr));
    PumpMessagesAtFrameRate();
    return 1;
}

}  // namespace brisktune
