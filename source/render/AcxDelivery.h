#pragma once

#include "render/AudiobookSet.h"
#include "render/CommandLine.h"
#include "render/OfflineRenderer.h"

#include <vector>

// "--deliver acx": every chapter file made to meet ACX's submission requirements, and the
// book judged as a set.
//
// Two passes, in fixed memory. The chain renders the chapter into a hidden lossless file
// beside the output (32-bit float at 44.1 kHz), with the limiter's ceiling lowered for the
// MP3 encoder. That file is read once to find where the speech starts and ends and a clean
// stretch of its room tone, and once more to encode the MP3 with the head and tail brought
// into range. The end of a file's speech is only known once all of it has been read, and
// the room tone that makes up a short head may lie anywhere in it, so no bounded
// look-behind could do it in one pass. The MP3 is then decoded and measured as written.
namespace AcxDelivery
{
// Sets what "--deliver acx" implies (the ACX level mode, MP3 at 192 kbit/s constant, 44.1
// kHz) and returns what in `options` contradicts it, empty when nothing does.
juce::String applyTo (RenderOptions& options);

// The name the hidden lossless render of `output` is a temporary of.
juce::File losslessRenderFor (const juce::File& output);

// One chapter: rendered, its head and tail fixed, written as MP3, measured and checked.
FileReport render (const RenderRequest& request, bool exactLoudness);

// One file as it is (--analyze): measured and checked, nothing written.
FileReport analyze (const RenderRequest& request);

// The chapters of one run, or of reports merged, as a book, from the files' report records
// (FileReport::toJson): a skipped file is judged by the figures of the run that wrote it;
// inputs that failed, and skipped files with no such figures, count as missing.
AudiobookSet judgeBook (const juce::Array<juce::var>& records);
} // namespace AcxDelivery
