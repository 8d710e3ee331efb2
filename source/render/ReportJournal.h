#pragma once

#include "render/DeliveryReport.h"
#include "render/ReportHeader.h"

#include <map>
#include <mutex>

// A file as a run left it: its size and modification time, which a rename keeps.
struct OutputStamp
{
    juce::int64 bytes = -1; // -1: no such file
    juce::String modified;  // UTC, to the nanosecond

    static OutputStamp of (const juce::File& file);
    bool isOf (const juce::var& record) const;
};

// What a batch with a --report file has finished so far, kept beside the report in
// ".REPORT.marlo-journal" while it runs: one JSON line for the header, then one per file,
// written before the file is moved into place and kept through a crash, a SIGKILL or a
// power loss (a torn last line is ignored). The report, written at the end, replaces it.
// A rerun with --skip-existing takes from it (and from the report, if the earlier run got
// that far) the figures of each output it skips, but only for the very file a record
// describes: same input, same output, same size and modification time, same header.
// Its process holds a lock on it, so two runs cannot write one report at once.
class ReportJournal
{
public:
    ReportJournal (const juce::File& report, ReportHeader header);
    ~ReportJournal();
    ReportJournal (const ReportJournal&) = delete;
    ReportJournal& operator= (const ReportJournal&) = delete;

    static juce::File journalFor (const juce::File& report);

    // Opens and locks the journal; with `keepEarlier` reads what an earlier run of the same
    // header left (else starts afresh). False, saying why in `error`, when another process
    // holds it or it cannot be written.
    bool open (bool keepEarlier, juce::String& error);

    // The earlier run's record of `output` rendered from `input`, when the file is still the
    // one it describes; void otherwise.
    juce::var earlierRecordOf (const juce::File& input, const juce::File& output) const;

    // Records a finished file, `written` being the complete output not yet moved into place;
    // false when the record could not be written. Safe from several threads.
    bool add (const FileReport& report, const juce::File& written);

    // Removes the journal once the report holds it all.
    void finish();

private:
    void takeRecordsFrom (const juce::String& text, bool firstLineIsHeader);
    bool writeLine (const juce::String& line);

    juce::File reportFile, file;
    ReportHeader header;
    int descriptor = -1;
    std::map<juce::String, juce::var> earlier; // by output path
    std::mutex writing;
};
