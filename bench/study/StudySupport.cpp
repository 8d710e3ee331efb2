/*
 * Moves voices between WAV files and float vectors, runs them through the processor, and works out
 * the level and rank figures the studies print. The vector that render returns is as long as its
 * input, so the same sample ranges can be measured in both. Nothing is kept from one call to the
 * next.
 */
#include "StudySupport.h"

#include <numeric>

namespace Study
{
Signal readMono (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    // Channel 0 alone is kept, so a stereo file gives its first channel, not a mix.
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

void writeMono (const juce::File& file, const Signal& x)
{
    // FileOutputStream appends to a file that exists, so the old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), kRate, 1, 32, {}, 0));
    const float* p = x.data();
    w->writeFromFloatArrays (&p, 1, (int) x.size());
}

Signal render (const Signal& x, int mode, const std::vector<Setting>& settings,
               const std::function<void (MarloProcessor&, ManualPlayHead&)>& prepare,
               const std::function<void (const MarloProcessor&, size_t)>& afterBlock)
{
    MarloProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    processor.setBusesLayout (layout);
    ManualPlayHead head;
    processor.setPlayHead (&head);
    processor.setNonRealtime (true);
    processor.prepareToPlay (kRate, 512);
    if (mode >= 0)
        processor.applyLevelModePreset ((MarloProcessor::LevelMode) mode);
    for (const auto& s : settings)
        if (auto* p = processor.parameters.getParameter (s.id))
            p->setValueNotifyingHost (p->convertTo0to1 (s.value));
    if (prepare)
        prepare (processor, head);

    // Read after the settings and `prepare`, as either may change it. That many zeros at the end
    // push the voice's tail out.
    const auto latency = (size_t) processor.getLatencySamples();
    Signal padded (x);
    padded.resize (x.size() + latency, 0.0f);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < padded.size(); start += 512)
    {
        float* p = padded.data() + start;
        // Wraps padded's own memory, so the output replaces the input. Of 1000 samples the second
        // block gets 488.
        juce::AudioBuffer<float> view (&p, 1, (int) std::min<size_t> (512, padded.size() - start));
        processor.processBlock (view, midi);
        if (afterBlock)
            afterBlock (processor, start);
        head.samplePosition += view.getNumSamples();
    }
    return { padded.begin() + (std::ptrdiff_t) latency, padded.end() };
}

double rmsDb (const Signal& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    // -200 stands for silence and for an empty range.
    return to > from && sum > 0.0 ? 10.0 * std::log10 (sum / (double) (to - from)) : -200.0;
}

void scaleBy (Signal& x, double db, size_t from, size_t to)
{
    const auto g = (float) std::pow (10.0, db / 20.0);
    for (auto i = from; i < std::min (to, x.size()); ++i)
        x[i] *= g;
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    // Nearest rank, not interpolated: for 4 values p = 0.5 gives lround (1.5) = 2, the third
    // smallest.
    return v[(size_t) std::clamp ((int) std::lround (p * (double) (v.size() - 1)), 0, (int) v.size() - 1)];
}
} // namespace Study
