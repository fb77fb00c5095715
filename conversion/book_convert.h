// Converting an audiobook into one MP3 per part of it (conversion/book_parts.h): the
// route ConvertEntry takes for a source with chapters when asked to split it.
//
// The book is decoded whole into the temporary WAV first; then each part is encoded
// from its stretch of that WAV (its first sample the chapter's first, the encoder's
// priming and padding left out as for a whole file) into a part file in the book's
// folder, tagged with the book's tags, its own title and its track number, and
// checked. Only when all of them are sound do they take their names.
#pragma once

#include <string>
#include <vector>

#include "conversion/book_parts.h"
#include "conversion/convert_entry.h"
#include "conversion/encoder_module.h"
#include "conversion/source_preparation.h"

// Converts the book `prepared` (probed, its track copied where the decoder needs it)
// into `parts` (not empty) in BookFolderFor(request.outputPath), decoding it into
// `wavPath`. The outcome as ConvertEntry describes it; for Converted, `outputs` lists
// the parts' MP3s in order.
ConvertResult ConvertBook(const ConvertRequest& request, const EncoderModule& encoder, const PreparedSource& prepared,
                          const std::vector<BookPart>& parts, const std::string& wavPath);
