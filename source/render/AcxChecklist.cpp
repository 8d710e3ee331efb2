/*
 * Judges one file's measurements against a list of limits and writes the outcome as JSON or as
 * indented text. judge copies the measurements and the room-tone edit into the list, then appends
 * its items, mostly through small builders that pair a limit with the measured value, a verdict
 * and a note. The other public methods read that list, so they tell something only after judge has
 * filled it. An item left to the narrator counts neither as a pass nor as a failure.
 */
#include "render/AcxChecklist.h"

#include "processor/LevelModes.h"
#include "render/AcxRequirements.h"

#include <cmath>

namespace
{
using Verdict = AcxChecklist::Verdict;
using Action = RoomToneEditPlan::Action;

juce::var rounded (double value, int decimals = 2)
{
    if (! std::isfinite (value))
        return {};
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

juce::String seconds (double s) { return juce::String (s, 2) + " s"; }

// Padding the seconds to five characters keeps their leading zero: 125.5 s splits into 2 minutes
// and 5.50, written 2:05.50.
juce::String minutesAndSeconds (double s)
{
    const auto whole = (juce::int64) std::floor (s / 60.0);
    return juce::String (whole) + ":" + juce::String (s - 60.0 * (double) whole, 2).paddedLeft ('0', 5);
}

// Digital silence has no finite level, so it prints as -inf with its unit.
juce::String decibels (double db, const char* unit)
{
    return std::isfinite (db) ? juce::String (db, 1) + " " + unit : juce::String ("-inf ") + unit;
}

// What the edit did to one end, in words.
juce::String editNote (const RoomToneEditPlan::End& end, const std::optional<RoomTone>& from, const juce::String& noRoomTone)
{
    auto was = "was " + seconds (end.beforeSeconds);
    if (end.silentSeconds > 0.0)
        was << " (" << seconds (end.silentSeconds) << " of it digital silence)";
    // The leading space lets this follow the verb directly; with no room tone the text is empty
    // and the sentence simply ends there.
    const auto loopText = from ? " with the file's room tone from " + juce::String (from->startSeconds, 2) + "-"
                                     + juce::String (from->endSeconds, 2) + " s"
                               : juce::String();
    switch (end.action)
    {
        // An empty note tells roomToneItem that there is nothing to add about this end.
        case Action::kept: return {};
        case Action::trimmed: return was + ": trimmed";
        case Action::extended: return was + ": extended" + loopText;
        case Action::replaced: return was + ": digital silence replaced" + loopText;
        case Action::unfixable:
            return was + ": cannot be made up, the render holds no clean room tone to loop"
                 + (noRoomTone.isNotEmpty() ? " (" + noRoomTone + ")" : juce::String());
        case Action::noSpeech: return {};
    }
    return {};
}

// Judges one end of the file, with both limits inclusive. The item starts as a pass with the
// edit's text as its note, and turns into a failure if a fault is collected below.
AcxChecklist::Item roomToneItem (const char* id, const char* name, double low, double high, double measured,
                                 double silentSeconds, bool speechFound, const juce::String& editText)
{
    AcxChecklist::Item item { id, name, juce::String (low, 1) + " to " + juce::String (high, 0) + " s of room tone", seconds (measured),
                              measured, "s", Verdict::pass, editText };
    juce::StringArray faults;
    // Without speech there is no edge to measure an end from, so this fault takes the place of the
    // range check.
    if (! speechFound)
        faults.add ("no speech found to measure it from");
    else if (measured < low || measured > high)
        faults.add (seconds (measured) + " is outside " + juce::String (low, 1) + " to " + juce::String (high, 0) + " s");
    // Checked apart from the length: an end of the right length still fails when part of it is
    // digital silence, and both faults can appear together.
    if (silentSeconds > 0.0)
        faults.add ("it holds " + seconds (silentSeconds) + " of digital silence, not room tone");
    if (! faults.isEmpty())
    {
        // The faults come first and the edit's text after them, so a reader sees what is wrong and
        // then what was tried.
        item.verdict = Verdict::fail;
        item.note = faults.joinIntoString ("; ") + (editText.isNotEmpty() ? "; " + editText : juce::String());
    }
    return item;
}

// The caller decides the verdict and words the fault in advance; the fault is dropped on a pass.
AcxChecklist::Item levelItem (const char* id, const char* name, const juce::String& limit, double value, const char* unit,
                              bool pass, const juce::String& fault)
{
    return { id, name, limit, decibels (value, unit), value, unit, pass ? Verdict::pass : Verdict::fail, pass ? juce::String() : fault };
}

AcxChecklist::Item mp3Item (const Mp3Stream& mp3)
{
    using namespace AcxRequirements;
    AcxChecklist::Item item { "mp3", "MP3", juce::String (lowestMp3Kbps) + " kbit/s or more, constant bit rate, 44.1 kHz", mp3.description(), std::nullopt, "", Verdict::pass, {} };
    // Left empty for a stream that is not MP3, so that toJson writes null and omits the unit.
    if (mp3.isMp3)
        item.value = mp3.lowestKbps;
    item.unit = "kbit/s";
    juce::StringArray faults;
    if (! mp3.isMp3)
        faults.add (mp3.problem);
    else
    {
        // These checks are independent, so one stream can collect several faults; a stream that is
        // not MP3 reports just the scan's problem.
        if (! mp3.constantRate())
            faults.add ("a variable bit rate");
        if (mp3.lowestKbps < lowestMp3Kbps)
            faults.add (juce::String (mp3.lowestKbps) + " kbit/s is below " + juce::String (lowestMp3Kbps));
        if (mp3.sampleRate != sampleRate)
            faults.add (juce::String (mp3.sampleRate) + " Hz, not 44100");
    }
    if (! faults.isEmpty())
    {
        item.verdict = Verdict::fail;
        item.note = faults.joinIntoString ("; ");
    }
    return item;
}
} // namespace

// Searches for a failure instead of requiring passes, so the narrator's item does not hold a file
// back. An empty list passes.
bool AcxChecklist::passes() const
{
    return std::none_of (items.begin(), items.end(), [] (const Item& i) { return i.verdict == Verdict::fail; });
}

// Compares the text of the ids, not their addresses. The result points into items and is valid
// until that vector changes; an unknown id gives null.
const AcxChecklist::Item* AcxChecklist::find (const char* id) const
{
    for (const auto& i : items)
        if (juce::String (i.id) == id)
            return &i;
    return nullptr;
}

AcxChecklist AcxChecklist::judge (const AcxMeasurements& m, const juce::String& measuredOn,
                                  const std::optional<RoomToneEditPlan>& edit, const std::optional<RoomTone>& loopedFrom,
                                  const juce::String& noRoomToneBecause)
{
    using namespace AcxRequirements;
    using namespace DeliveryTargets;
    AcxChecklist list;
    list.measuredOn = measuredOn;
    list.edges = m.edges;
    list.sampleRate = m.sampleRate;
    list.edit = edit;
    list.loopedFrom = loopedFrom;
    list.noRoomToneBecause = noRoomToneBecause;
    auto& items = list.items;

    // The order of these push_back calls is the order in which both the JSON and the summary show
    // the items.
    items.push_back ({ "oneChapterPerFile", "one chapter per file", "each file one chapter, or the opening or closing credits",
                       "not measured", std::nullopt, "", Verdict::narrators, "the narrator's to confirm" });

    // The length is in samples: 5292000 at 44100 Hz is 120 s, shown as 2:00.00. The rate must not
    // be zero.
    const auto durationSeconds = (double) m.length / m.sampleRate;
    // The test uses the constant while the texts spell out 120, so the two have to change
    // together; the same holds for the level limits below.
    const auto longestSeconds = longestMinutes * 60.0;
    items.push_back ({ "length", "length", "at most 120 min", minutesAndSeconds (durationSeconds), durationSeconds, "s",
                       durationSeconds <= longestSeconds ? Verdict::pass : Verdict::fail,
                       durationSeconds <= longestSeconds ? juce::String()
                                                         : minutesAndSeconds (durationSeconds) + " is over the 120 minutes a file may last: split it" });

    const auto& e = m.edges;
    const auto headText = edit ? editNote (edit->head, loopedFrom, noRoomToneBecause) : juce::String();
    const auto tailText = edit ? editNote (edit->tail, loopedFrom, noRoomToneBecause) : juce::String();
    items.push_back (roomToneItem ("headRoomTone", "head room tone", headMinSeconds, headMaxSeconds, e.headSeconds (m.sampleRate),
                                   (double) e.headSilent / m.sampleRate, e.speechFound, headText));
    items.push_back (roomToneItem ("tailRoomTone", "tail room tone", tailMinSeconds, tailMaxSeconds, e.tailSeconds (m.sampleRate),
                                   (double) e.tailSilent / m.sampleRate, e.speechFound, tailText));

    // The RMS has a lower bound too, so a level of minus infinity fails here, although it meets
    // the upper limits of the peak and the noise floor.
    items.push_back (levelItem ("rms", "RMS", "-23 to -18 dB", m.rmsDb, "dB", m.rmsDb >= acxMinRmsDb && m.rmsDb <= acxMaxRmsDb,
                                decibels (m.rmsDb, "dB") + " is outside -23 to -18 dB"));
    items.push_back (levelItem ("peak", "peak", "at most -3 dB (true peak)", m.truePeakDb, "dBTP", m.truePeakDb <= acxMaxPeakDbtp,
                                decibels (m.truePeakDb, "dBTP") + " is above -3 dB"));
    items.push_back (levelItem ("noiseFloor", "noise floor", "at most -60 dB RMS", m.noiseFloorDb, "dB", m.noiseFloorDb <= acxMaxFloorDb,
                                decibels (m.noiseFloorDb, "dB") + " is above -60 dB"));
    items.push_back (mp3Item (m.mp3));
    return list;
}

juce::var AcxChecklist::toJson() const
{
    // Nothing owns this object until the returned var takes a reference to it; the nested objects
    // are handed over in the same way.
    auto* o = new juce::DynamicObject();
    o->setProperty ("measuredOn", measuredOn);
    o->setProperty ("pass", passes());
    juce::Array<juce::var> list;
    for (const auto& i : items)
    {
        auto* j = new juce::DynamicObject();
        j->setProperty ("item", i.id);
        j->setProperty ("name", i.name);
        j->setProperty ("limit", i.limit);
        j->setProperty ("measured", i.measured);
        j->setProperty ("value", i.value ? rounded (*i.value) : juce::var());
        // Tests whether a value exists, not whether it is finite: a silent file's level is written
        // as null but keeps its unit.
        if (i.value)
            j->setProperty ("unit", i.unit);
        // Three outcomes: true, false, or null for what the narrator has to confirm.
        j->setProperty ("pass", i.verdict == Verdict::narrators ? juce::var() : juce::var (i.verdict == Verdict::pass));
        if (i.note.isNotEmpty())
            j->setProperty ("note", i.note);
        list.add (j);
    }
    o->setProperty ("items", list);
    auto* speech = new juce::DynamicObject();
    speech->setProperty ("found", edges.speechFound);
    speech->setProperty ("onsetSeconds", rounded ((double) edges.onset / sampleRate, 3));
    speech->setProperty ("offsetSeconds", rounded ((double) edges.offset / sampleRate, 3));
    speech->setProperty ("thresholdDbfs", rounded (edges.thresholdDb));
    speech->setProperty ("floorDbfs", rounded (edges.floorDb));
    speech->setProperty ("loudDbfs", rounded (edges.loudDb));
    o->setProperty ("speech", speech);

    if (edit)
    {
        auto* e = new juce::DynamicObject();
        auto end = [] (const RoomToneEditPlan::End& x, double rate) {
            auto* j = new juce::DynamicObject();
            j->setProperty ("action", RoomToneEditPlan::actionName (x.action));
            j->setProperty ("beforeSeconds", rounded (x.beforeSeconds, 3));
            j->setProperty ("afterSeconds", rounded (x.afterSeconds, 3));
            j->setProperty ("digitalSilenceSeconds", rounded (x.silentSeconds, 3));
            j->setProperty ("roomToneAddedSeconds", rounded ((double) x.inserted / rate, 3));
            return juce::var (j);
        };
        e->setProperty ("head", end (edit->head, edit->rate));
        e->setProperty ("tail", end (edit->tail, edit->rate));
        e->setProperty ("timelineShiftSamples", edit->shift());
        e->setProperty ("timelineShiftSeconds", rounded ((double) edit->shift() / edit->rate, 4));
        // A stretch of room tone may have been found although neither end needed it, so its source
        // is reported only when the plan used it.
        if (loopedFrom && edit->needsRoomTone())
        {
            auto* from = new juce::DynamicObject();
            from->setProperty ("start", rounded (loopedFrom->startSeconds, 3));
            from->setProperty ("end", rounded (loopedFrom->endSeconds, 3));
            from->setProperty ("levelDbfs", rounded (loopedFrom->levelDb));
            e->setProperty ("roomToneFrom", from);
        }
        o->setProperty ("roomToneEdit", e);
    }
    return o;
}

juce::String AcxChecklist::toSummary() const
{
    juce::String s;
    s << "  ACX         " << (passes() ? "pass" : "FAIL") << ", measured on " << measuredOn << "\n";
    for (const auto& i : items)
    {
        // The verdicts are all four characters wide, which keeps the limits after them in one
        // column.
        const auto verdict = i.verdict == Verdict::narrators ? "-   " : (i.verdict == Verdict::pass ? "pass" : "FAIL");
        s << "    " << i.name.paddedRight (' ', 22) << i.measured.paddedRight (' ', 36) << verdict << "  " << i.limit;
        if (i.note.isNotEmpty())
            s << "; " << i.note;
        s << "\n";
    }
    // The sign gives the direction: a shift of -4410 samples at 44100 Hz reads as earlier by 0.100
    // s.
    if (edit && edit->shift() != 0)
        s << "    the head's edit moves the audio " << (edit->shift() > 0 ? "later" : "earlier") << " by "
          << juce::String (std::abs ((double) edit->shift()) / edit->rate, 3) << " s (" << std::abs (edit->shift())
          << " samples)\n";
    return s;
}
