/*
 * Compares the measured figures of a book's chapters with each other and reports which chapters
 * stand out. The static judge builds the whole result from a list of chapters: sameIn looks for
 * one shared value, withinSpread for levels close to the median, and each returns a Check with its
 * outliers. passes, toJson and toSummary only read that result, so they need judge to have filled
 * it first.
 */
#include "render/AudiobookSet.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using Chapter = AudiobookSet::Chapter;
using Check = AudiobookSet::Check;

// Two decimals, so -20.126 becomes -20.13. An infinite or undefined level becomes an empty var,
// since JSON has no number for it.
juce::var rounded (double value)
{
    return std::isfinite (value) ? juce::var (std::round (value * 100.0) / 100.0) : juce::var();
}

juce::String layoutName (int channels) { return channels == 1 ? "mono" : "stereo"; }

// Every chapter should share one value of `key`: the most common one is the book's, the others are named.
template <typename Key>
Check sameIn (const std::vector<Chapter>& chapters, const char* id, const char* name, const char* rule, Key key)
{
    Check check { id, name, rule, {}, true, {}, 0.0, 0.0, 0.0 };
    std::map<juce::String, int> counts;
    for (const auto& c : chapters)
        ++counts[key (c)];
    // On a tie the first key in the map's sorted order wins: with two mono and two stereo
    // chapters, mono is the book's value and the stereo ones are named.
    const auto common = std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
    if (common == counts.end())
        return check;
    check.value = common->first;
    for (const auto& c : chapters)
        if (key (c) != common->first)
            check.outliers.push_back ({ c.name, key (c), 0.0 });
    check.pass = check.outliers.empty();
    return check;
}

// Every chapter within `spread` dB of the book's median, levels under `heardFrom` counted as at it.
Check withinSpread (const std::vector<Chapter>& chapters, const char* id, const char* name, double spread,
                    double Chapter::*field, double heardFrom, const juce::String& rule)
{
    Check check { id, name, rule, {}, true, {}, 0.0, 0.0, 0.0 };
    const auto heard = [heardFrom] (double db) { return std::max (db, heardFrom); };
    // The raw levels feed the figures shown and the clamped ones the verdict. Floors of -90, -80
    // and -70 with heardFrom -75 show a median of -80 but are judged as -75, -75 and -70 around
    // -75, so only the last stands out, by +5.
    std::vector<double> raw, values;
    for (const auto& c : chapters)
        if (std::isfinite (c.*field))
        {
            raw.push_back (c.*field);
            values.push_back (heard (c.*field));
        }
    if (raw.empty())
        return check;
    // Takes a copy, so sorting leaves the caller's list alone. An even count averages the middle
    // two: -20 and -19 give -19.5. The list must not be empty, which the return above ensures.
    const auto median = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    const auto heardMedian = median (values);
    check.medianDb = median (raw);
    check.lowestDb = *std::min_element (raw.begin(), raw.end());
    check.highestDb = *std::max_element (raw.begin(), raw.end());
    check.value = "median " + juce::String (check.medianDb, 1) + " dB, " + juce::String (check.lowestDb, 1) + " to "
                + juce::String (check.highestDb, 1) + " dB";
    for (const auto& c : chapters)
    {
        const auto from = heard (c.*field) - heardMedian;
        // Written as a negated comparison so that an undefined level, for which every comparison
        // is false, counts as an outlier. The tiny margin keeps rounding from failing a chapter
        // exactly at the limit.
        if (! (std::abs (from) <= spread + 1.0e-9))
            check.outliers.push_back ({ c.name, juce::String (c.*field, 1) + " dB", from });
    }
    check.pass = check.outliers.empty();
    return check;
}
} // namespace

bool AudiobookSet::passes() const
{
    // One input without figures fails the book even when every check on the others passes.
    return notRendered == 0 && std::all_of (checks.begin(), checks.end(), [] (const Check& c) { return c.pass; });
}

AudiobookSet AudiobookSet::judge (const std::vector<Chapter>& chapters, int notRendered)
{
    AudiobookSet set;
    set.chapters = (int) chapters.size();
    set.notRendered = notRendered;
    set.checks.push_back (sameIn (chapters, "channels", "channels", "every file mono, or every file stereo",
                                  [] (const Chapter& c) { return layoutName (c.channels); }));
    set.checks.push_back (sameIn (chapters, "sampleRate", "sample rate", "one sample rate in every file",
                                  [] (const Chapter& c) { return juce::String (c.sampleRate, 0) + " Hz"; }));
    // The -300 bound leaves ordinary levels as measured and turns an RMS of minus infinity into a
    // finite, very large distance from the median.
    set.checks.push_back (withinSpread (chapters, "rms", "RMS", kRmsSpreadDb, &Chapter::rmsDb, -300.0,
                                        "within 1 dB of the book's median"));
    set.checks.push_back (withinSpread (chapters, "noiseFloor", "noise floor", kNoiseFloorSpreadDb, &Chapter::noiseFloorDb,
                                        kInaudibleFloorDb, "within 3 dB of the book's median, floors under -75 dB counted as -75"));
    return set;
}

juce::var AudiobookSet::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("chapters", chapters);
    o->setProperty ("notRendered", notRendered);
    o->setProperty ("pass", passes());
    for (const auto& c : checks)
    {
        // The var that setProperty stores shares ownership of this reference-counted object, so
        // nothing here deletes it.
        auto* j = new juce::DynamicObject();
        j->setProperty ("pass", c.pass);
        j->setProperty ("rule", c.rule);
        j->setProperty ("value", c.value);
        // Compared as strings because == on two char pointers would compare addresses.
        const auto isLevel = juce::String (c.id) == "rms" || juce::String (c.id) == "noiseFloor";
        if (isLevel)
        {
            j->setProperty ("medianDb", rounded (c.medianDb));
            j->setProperty ("lowestDb", rounded (c.lowestDb));
            j->setProperty ("highestDb", rounded (c.highestDb));
        }
        juce::Array<juce::var> outliers;
        for (const auto& x : c.outliers)
        {
            auto* out = new juce::DynamicObject();
            out->setProperty ("file", x.name);
            out->setProperty ("value", x.value);
            if (isLevel)
                out->setProperty ("fromMedianDb", rounded (x.fromMedianDb));
            outliers.add (out);
        }
        j->setProperty ("outliers", outliers);
        o->setProperty (c.id, j);
    }
    return o;
}

juce::String AudiobookSet::toSummary() const
{
    juce::String s;
    s << "book: " << chapters << (chapters == 1 ? " chapter" : " chapters") << ", " << (passes() ? "pass" : "FAIL") << "\n";
    if (notRendered > 0)
        s << "  " << notRendered << (notRendered == 1 ? " input has" : " inputs have")
          << " no figures (failed, or skipped with no record of the run that wrote it): the book is judged without "
          << (notRendered == 1 ? "it" : "them") << "\n";
    for (const auto& c : checks)
    {
        // The padding to 12 fits the longest names, "sample rate" and "noise floor", and lines up
        // the verdicts.
        s << "  " << c.name.paddedRight (' ', 12) << (c.pass ? "pass  " : "FAIL  ") << c.value << " (" << c.rule << ")";
        juce::StringArray named;
        for (const auto& x : c.outliers)
        {
            auto text = x.name + " " + x.value;
            // sameIn leaves the distance at 0, so only level outliers get one, as in "ch3 -17.0 dB
            // (+3.0 dB)". The plus is added by hand; a minus comes with the number.
            if (x.fromMedianDb != 0.0)
                text << " (" << (x.fromMedianDb > 0.0 ? "+" : "") << juce::String (x.fromMedianDb, 1) << " dB)";
            named.add (text);
        }
        if (! named.isEmpty())
            s << ": " << (c.id == juce::String ("channels") || c.id == juce::String ("sampleRate") ? "but " : "outside: ")
              << named.joinIntoString (", ");
        s << "\n";
    }
    return s;
}
