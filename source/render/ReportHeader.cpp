/*
 * Builds, writes, reads and compares the header that identifies a run in its JSON report. The
 * header is collected from the options and the processor's current values, written by addTo and
 * read back with checks by from. differenceFrom compares settings through canonical text, so a
 * header fresh from memory can be matched with one from a file. positions maps the shards held
 * back to places in the full input list.
 */
#include "render/ReportHeader.h"

#include "update/WebLinks.h"

#include <algorithm>

namespace
{
// A value as JSON once written and read back, so that a number compares alike fresh or from a file.
// In an array: the parser reads only objects and arrays at the top.
juce::String canonical (const juce::var& value)
{
    // One line of JSON for 0.3 is [0.3]; the substring drops the brackets to leave 0.3.
    const auto inArray = juce::JSON::toString (juce::JSON::parse (juce::JSON::toString (juce::Array<juce::var> { value }, true)), true);
    return inArray.substring (1, inArray.length() - 1);
}

juce::var parameterValue (const juce::RangedAudioParameter& p)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        return choice->getCurrentChoiceName();
    if (auto* onOff = dynamic_cast<const juce::AudioParameterBool*> (&p))
        return onOff->get();
    // Six decimals: finer than any parameter's step, and the same text on every machine.
    const auto plain = (double) p.convertFrom0to1 (p.getValue());
    // A float 0.3 widened to double is about 0.300000012; written as 0.300000 and read back it
    // becomes 0.3.
    return juce::String (plain, 6).getDoubleValue();
}

juce::String learnNoiseText (const ProcessorSetup& s)
{
    if (! s.learnNoise)
        return {};
    if (s.learnNoiseAuto)
        return s.learnNoiseAutoRequired ? "auto-or-fail" : "auto";
    return juce::String (s.learnStartSeconds) + ":" + juce::String (s.learnEndSeconds);
}

// Reads the parameters' current values, so the preset, mode and assignments must already be
// applied. Each DynamicObject is reference counted and owned by the var that takes it, so nothing
// is deleted here.
juce::var describeSettings (const RenderOptions& o, juce::AudioProcessor& processor)
{
    auto* parameters = new juce::DynamicObject();
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters->setProperty (ranged->getParameterID(), parameterValue (*ranged));

    auto* s = new juce::DynamicObject();
    s->setProperty ("parameters", parameters);
    s->setProperty ("analyze", o.analyzeOnly);
    s->setProperty ("bits", o.bits == 0 ? juce::String ("input") : o.bits == 32 ? juce::String ("32f")
                                                                                : juce::String (o.bits));
    // A VBR quality of 0 or more wins over a constant bitrate: quality 2 gives "v2" whatever
    // mp3Kbps holds.
    s->setProperty ("mp3Bitrate", o.encoding.mp3VbrQuality >= 0 ? "v" + juce::String (o.encoding.mp3VbrQuality)
                                  : o.encoding.mp3Kbps > 0      ? juce::String (o.encoding.mp3Kbps)
                                                                : juce::String ("default"));
    s->setProperty ("rate", o.outputRate > 0 ? juce::String (o.outputRate) : juce::String ("default"));
    s->setProperty ("deliver", o.deliverAcx ? juce::String ("acx") : juce::String ("none"));
    s->setProperty ("exactLoudness", o.exactLoudness);
    s->setProperty ("learnNoise", learnNoiseText (o.setup));
    juce::MemoryBlock profile;
    // The profile goes in by content, not path, so a copy elsewhere compares equal and an edited
    // file does not. One that cannot be read leaves the key out.
    if (o.setup.noiseProfile != juce::File() && o.setup.noiseProfile.loadFileAsData (profile))
        s->setProperty ("noiseProfile", ReportHeader::digestOf (profile.getData(), profile.getSize()));
    return s;
}

juce::String listDigestOf (const RenderOptions& o)
{
    // Pairs each input with the output at the same index, in list order, so a changed path, order
    // or count changes the digest. Shards therefore agree only when each was started with the same
    // full list.
    juce::String names;
    for (int i = 0; i < o.inputs.size(); ++i)
        names << o.inputs[i].getFullPathName() << "\t" << o.spread.outputs[i].getFullPathName() << "\n";
    const auto utf8 = names.toStdString();
    return ReportHeader::digestOf (utf8.data(), utf8.size());
}

// The first key whose value differs between two settings objects, as "key a, not b".
juce::String firstDifference (const juce::var& a, const juce::var& b, const juce::String& prefix = {})
{
    // Objects are walked key by key while the path grows in `prefix`; anything else is compared as
    // canonical text. With deessAmount 0.3 against 0.5, the calls go through "parameters" to
    // "parameters.deessAmount" and return "parameters.deessAmount 0.3, not 0.5".
    auto* objectA = a.getDynamicObject();
    auto* objectB = b.getDynamicObject();
    if (objectA == nullptr || objectB == nullptr)
        return canonical (a) == canonical (b) ? juce::String() : prefix + " " + canonical (a) + ", not " + canonical (b);
    for (const auto& [key, value] : objectA->getProperties())
        if (const auto d = firstDifference (value, objectB->getProperty (key), prefix.isEmpty() ? key.toString() : prefix + "." + key.toString());
            d.isNotEmpty())
            return d;
    // The loop above asks `b` for each key of `a`, so keys that only `b` has are found here.
    for (const auto& [key, value] : objectB->getProperties())
        if (! objectA->hasProperty (key))
            return (prefix.isEmpty() ? key.toString() : prefix + "." + key.toString()) + " missing";
    return {};
}
} // namespace

juce::String ReportHeader::digestOf (const void* data, size_t size)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const juce::uint8*> (data)[i]) * 0x100000001b3ull;
    // toHexString drops leading zeros, so the padding keeps each digest at 16 digits.
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

ReportHeader ReportHeader::of (const RenderOptions& options, juce::AudioProcessor& parameters)
{
    ReportHeader h;
    h.version = WebLinks::currentVersion();
    h.settings = describeSettings (options, parameters);
    if (const auto& shard = options.spread.shard)
    {
        h.shardCount = shard->count;
        h.listed = options.inputs.size();
        h.listDigest = listDigestOf (options);
        h.included = { shard->index };
    }
    return h;
}

std::optional<ReportHeader> ReportHeader::from (const juce::var& report, juce::String& why)
{
    ReportHeader h;
    h.version = report["marloRender"].toString();
    h.settings = report["settings"];
    // Indexing a var that is not an object yields void, so the fields can be read before this
    // check.
    if (! report.isObject() || h.version.isEmpty() || ! h.settings.isObject())
    {
        why = "not a report of this marlo-render (no \"marloRender\" version and \"settings\")";
        return std::nullopt;
    }
    // No "shards" means a whole run, and shardCount stays 0. Once present they must hold together:
    // positions divides by the count and expects slices from 0 to count - 1, so a count of 0 or a
    // slice out of range is refused.
    if (const auto shards = report["shards"]; ! shards.isVoid())
    {
        h.shardCount = shards["count"];
        h.listed = shards["listed"];
        h.listDigest = shards["list"].toString();
        if (auto* included = shards["included"].getArray())
            for (const auto& k : *included)
                h.included.push_back ((int) k);
        const auto inRange = [&h] (int k) { return k >= 0 && k < h.shardCount; };
        if (h.shardCount < 1 || h.shardCount > Shard::kMostShards || h.listed < 0 || h.included.empty()
            || ! std::all_of (h.included.begin(), h.included.end(), inRange))
        {
            why = "its \"shards\" are not a shard count, a list length and the shards included";
            return std::nullopt;
        }
    }
    return h;
}

void ReportHeader::addTo (juce::DynamicObject& report) const
{
    report.setProperty ("marloRender", version);
    report.setProperty ("settings", settings);
    if (shardCount == 0)
        return;
    auto* shards = new juce::DynamicObject();
    shards->setProperty ("count", shardCount);
    shards->setProperty ("listed", listed);
    shards->setProperty ("list", listDigest);
    juce::Array<juce::var> indices;
    for (const auto k : included)
        indices.add (k);
    shards->setProperty ("included", indices);
    report.setProperty ("shards", shards);
}

juce::var ReportHeader::toJson() const
{
    auto* o = new juce::DynamicObject();
    addTo (*o);
    return o;
}

// Messages give this header's side first, then the other's. `included` is not compared, so two
// shards of one batch count as equal here; sameRunAs adds that test.
juce::String ReportHeader::differenceFrom (const ReportHeader& other) const
{
    if (version != other.version)
        return "marlo-render " + version + ", not " + other.version;
    if (const auto d = firstDifference (settings, other.settings); d.isNotEmpty())
        return "settings: " + d;
    // Tested before the counts, so that a whole run is not described as having 0 shards.
    if ((shardCount == 0) != (other.shardCount == 0))
        return shardCount == 0 ? "a whole run, not a shard" : "a shard, not a whole run";
    if (shardCount != other.shardCount)
        return juce::String (shardCount) + " shards, not " + juce::String (other.shardCount);
    if (listed != other.listed || listDigest != other.listDigest)
        return listed == other.listed ? juce::String ("another list of inputs (as many, other names)")
                                      : "another list of inputs (" + juce::String (listed) + ", not " + juce::String (other.listed) + ")";
    return {};
}

std::vector<int> ReportHeader::positions (int count) const
{
    std::vector<int> held;
    // Input p belongs to shard p % shardCount. With 7 inputs in 3 shards, shard 1 holds 1 and 4,
    // and shards 0 and 1 together hold 0, 1, 3, 4 and 6. `count` matters only for a whole run.
    for (int p = 0; p < (shardCount == 0 ? count : listed); ++p)
        if (shardCount == 0 || std::find (included.begin(), included.end(), p % shardCount) != included.end())
            held.push_back (p);
    return held;
}
