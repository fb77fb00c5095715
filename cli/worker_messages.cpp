/*
 * Turns worker messages into single text lines and back, both directions driven by one table that
 * gives each kind its letter and whether a number or a text follows the index. Parsing rejects any
 * line that does not match that layout exactly.
 */
#include "cli/worker_messages.h"

#include <limits.h>

#include "cli/shown_text.h"

namespace {

struct Letter {
    WorkerMessageKind kind;
    char letter;
    bool number;  // followed by a number
    bool text;    // followed by a text
};

// The parser finds a kind by its letter alone, so each letter must stay distinct.
constexpr Letter kLetters[] = {
    {WorkerMessageKind::Progress, 'P', true, false},   {WorkerMessageKind::Note, 'N', false, true},
    {WorkerMessageKind::Split, 'S', true, false},      {WorkerMessageKind::Album, 'A', false, false},
    {WorkerMessageKind::Named, 'O', false, true},      {WorkerMessageKind::Skipped, 'K', false, false},
    {WorkerMessageKind::Converted, 'C', false, false}, {WorkerMessageKind::Failed, 'F', false, true},
};

const Letter* letterOf(WorkerMessageKind kind)
{
    for (const Letter& letter : kLetters)
        if (letter.kind == kind)
            return &letter;
    return nullptr;
}

// Reads the digits at `at` as a number of at most INT_MAX; false when there are none.
bool readNumber(const std::string& line, size_t& at, int* number)
{
    long long value = 0;
    const size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        value = value * 10 + (line[at] - '0');
        // Checked after each digit, so the value stays below INT_MAX * 10 + 10 and cannot
        // overflow; "2147483648" fails.
        if (value > INT_MAX)
            return false;
        ++at;
    }
    *number = static_cast<int>(value);
    return at > start;
}

}  // namespace

std::string EncodeWorkerMessage(const WorkerMessage& message)
{
    const Letter* letter = letterOf(message.kind);
    // A kind missing from the table is written as '?', which ParseWorkerMessage rejects.
    std::string line(1, letter ? letter->letter : '?');
    line += ' ' + std::to_string(message.index);
    if (letter && letter->number)
        line += ' ' + std::to_string(message.number);
    if (letter && letter->text)
        line += ' ' + EscapedControls(message.text);
    return line;
}

bool ParseWorkerMessage(const std::string& line, WorkerMessage* message)
{
    const Letter* letter = nullptr;
    for (const Letter& known : kLetters)
        if (!line.empty() && line[0] == known.letter)
            letter = &known;
    // Needing three characters ensures at least one character follows the letter and its space.
    if (!letter || line.size() < 3 || line[1] != ' ')
        return false;
    *message = WorkerMessage();
    message->kind = letter->kind;
    size_t at = 2;
    if (!readNumber(line, at, &message->index))
        return false;
    // For "P 3 50": the index 3 ends at position 3, a space follows, then the number 50 is read.
    if (letter->number && (at >= line.size() || line[at++] != ' ' || !readNumber(line, at, &message->number)))
        return false;
    if (letter->text) {
        if (at < line.size() && line[at] != ' ')
            return false;
        // "N 4" gives empty text and "N 4 x" gives "x"; "N 4x" was rejected above.
        message->text = at < line.size() ? line.substr(at + 1) : std::string();
        return true;
    }
    // Kinds without text must end right after their last number.
    return at == line.size();
}
