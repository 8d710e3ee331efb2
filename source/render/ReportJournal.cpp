/*
 * Keeps a line-by-line JSON record of finished files while a batch runs and offers an earlier
 * run's records to a rerun. open must succeed first: it creates and locks the file, loads earlier
 * records when asked and makes sure of the header line. After that add appends one record per
 * file, earlierRecordOf answers from the loaded map, and finish deletes the journal. OutputStamp
 * ties a record to a file by size and modification time.
 */
#include "render/ReportJournal.h"

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String headerLine (const ReportHeader& header) { return juce::JSON::toString (header.toJson(), true) + "\n"; }

bool hasHeader (const juce::var& document, const ReportHeader& header)
{
    juce::String why;
    const auto found = ReportHeader::from (document, why);
    return found.has_value() && found->sameRunAs (header);
}
} // namespace

OutputStamp OutputStamp::of (const juce::File& file)
{
    using FileStatus = struct stat;
    OutputStamp stamp;
    FileStatus st {};
    // Any failure, or anything but a regular file, returns the stamp with -1 bytes, which isOf
    // never matches.
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return stamp;
    std::tm utc {};
    char text[40] = {};
    if (::gmtime_r (&st.st_mtim.tv_sec, &utc) == nullptr || std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &utc) == 0)
        return stamp;
    stamp.bytes = (juce::int64) st.st_size;
    // The padding keeps the fraction right: 5000000 ns must read .005000000, not .5000000.
    stamp.modified = juce::String (text) + "." + juce::String ((int) st.st_mtim.tv_nsec).paddedLeft ('0', 9) + "Z";
    return stamp;
}

bool OutputStamp::isOf (const juce::var& record) const
{
    // Without the test for -1, an output that is gone could match a record that was itself stamped
    // from a missing file.
    return bytes >= 0 && record.hasProperty ("outputBytes") && (juce::int64) record["outputBytes"] == bytes
        && record["outputModified"].toString() == modified;
}

ReportJournal::ReportJournal (const juce::File& report, ReportHeader h)
    : reportFile (report), file (journalFor (report)), header (std::move (h))
{
}

ReportJournal::~ReportJournal()
{
    // Closing also drops the lock. The journal stays on disk for a rerun unless finish has removed
    // it.
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::File ReportJournal::journalFor (const juce::File& report) { return report.getSiblingFile ("." + report.getFileName() + ".marlo-journal"); }

bool ReportJournal::open (bool keepEarlier, juce::String& error)
{
    // Opened without O_TRUNC, since until the lock is held the contents may belong to a running
    // process. O_NOFOLLOW refuses a symbolic link under the journal's name.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        error = file.getFullPathName() + ": cannot write the report's journal";
        return false;
    }
    if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        error = reportFile.getFullPathName() + ": another marlo-render is writing this report (it holds "
              + file.getFullPathName() + ")";
        return false;
    }

    auto journalKept = false;
    if (keepEarlier)
    {
        // The report is read before the journal, so for an output found in both, the journal's
        // record replaces the report's.
        if (reportFile.existsAsFile())
            if (const auto report = juce::JSON::parse (reportFile.loadFileAsString()); hasHeader (report, header))
                if (auto* files = report["files"].getArray())
                    for (const auto& record : *files)
                        if ((bool) record["ok"])
                            earlier[record["output"].toString()] = record;
        juce::MemoryOutputStream held;
        char chunk[65536];
        for (ssize_t got; (got = ::pread (descriptor, chunk, sizeof (chunk), (off_t) held.getDataSize())) > 0;)
            held.write (chunk, (size_t) got);
        const auto lines = juce::StringArray::fromLines (held.toUTF8());
        journalKept = ! lines.isEmpty() && hasHeader (juce::JSON::parse (lines[0]), header);
        for (int i = 1; journalKept && i < lines.size(); ++i)
            if (const auto record = juce::JSON::parse (lines[i]); (bool) record["ok"])
                earlier[record["output"].toString()] = record;
    }
    // A journal that is empty, of another run or not to be kept is cut to nothing and begins again
    // with this header.
    if (! journalKept && (::ftruncate (descriptor, 0) != 0 || ! writeLine (headerLine (header))))
    {
        error = file.getFullPathName() + ": cannot write the report's journal";
        return false;
    }
    return true;
}

juce::var ReportJournal::earlierRecordOf (const juce::File& input, const juce::File& output) const
{
    const auto found = earlier.find (output.getFullPathName());
    if (found == earlier.end() || found->second["input"].toString() != input.getFullPathName()
        || ! OutputStamp::of (output).isOf (found->second))
        return {};
    return found->second;
}

bool ReportJournal::add (const FileReport& report, const juce::File& written)
{
    auto record = report;
    const auto stamp = OutputStamp::of (written);
    record.outputBytes = stamp.bytes;
    record.outputModified = stamp.modified;
    const auto line = juce::JSON::toString (record.toJson(), true) + "\n";
    // Held across the seek and the writes, so that lines from different threads do not mix.
    const std::scoped_lock lock (writing);
    return writeLine (line);
}

bool ReportJournal::writeLine (const juce::String& line)
{
    const auto bytes = line.toStdString();
    if (::lseek (descriptor, 0, SEEK_END) < 0)
        return false;
    // write may take only part of the data: if it accepts 60 of 100 bytes, the next round sends
    // the other 40.
    for (size_t done = 0; done < bytes.size();)
    {
        const auto wrote = ::write (descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return false;
        done += (size_t) wrote;
    }
    return true;
}

void ReportJournal::finish()
{
    if (descriptor < 0)
        return;
    // Deleted while still locked; closing first would let another run lock the journal and then
    // lose it to this deletion.
    file.deleteFile();
    ::close (descriptor);
    descriptor = -1;
}
