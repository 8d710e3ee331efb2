#include "BenchSupport.h"

#include <fftw3.h>

#include <array>

// The transforms the chain cannot avoid, done by FFTW (real input, measured plans):
// per channel a 2048-point forward and inverse every 512 samples for the denoiser and
// two 128-point transforms, forward and inverse, every 32 samples for the de-clicker.
// No window, gain or overlap-add: only the transforms, so this is a lower limit.
namespace
{
class FftBound
{
public:
    FftBound()
    {
        bigTime = fftwf_alloc_real (2048);
        bigFreq = fftwf_alloc_complex (1025);
        smallTime = fftwf_alloc_real (128);
        smallFreq = fftwf_alloc_complex (65);
        bigForward = fftwf_plan_dft_r2c_1d (2048, bigTime, bigFreq, FFTW_MEASURE);
        bigInverse = fftwf_plan_dft_c2r_1d (2048, bigFreq, bigTime, FFTW_MEASURE);
        smallForward = fftwf_plan_dft_r2c_1d (128, smallTime, smallFreq, FFTW_MEASURE);
        smallInverse = fftwf_plan_dft_c2r_1d (128, smallFreq, smallTime, FFTW_MEASURE);
        juce::Random random (5);
        for (int i = 0; i < 2048; ++i)
            bigTime[i] = random.nextFloat() - 0.5f;
        for (int i = 0; i < 128; ++i)
            smallTime[i] = random.nextFloat() - 0.5f;
    }

    ~FftBound()
    {
        for (auto plan : { bigForward, bigInverse, smallForward, smallInverse })
            fftwf_destroy_plan (plan);
        fftwf_free (bigTime);
        fftwf_free (bigFreq);
        fftwf_free (smallTime);
        fftwf_free (smallFreq);
    }

    // The transforms of 512 stereo samples. The inverse overwrites the input: the
    // rescale keeps the values bounded without adding much work.
    void runBlock() noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            fftwf_execute (bigForward);
            fftwf_execute (bigInverse);
            bigTime[0] *= 1.0f / 2048.0f;
            for (int hop = 0; hop < 512 / 32; ++hop)
            {
                for (int pair = 0; pair < 2; ++pair)
                {
                    fftwf_execute (smallForward);
                    fftwf_execute (smallInverse);
                    smallTime[0] *= 1.0f / 128.0f;
                }
            }
        }
        benchmark::DoNotOptimize (bigTime[1]);
        benchmark::DoNotOptimize (smallTime[1]);
    }

private:
    float* bigTime = nullptr;
    fftwf_complex* bigFreq = nullptr;
    float* smallTime = nullptr;
    fftwf_complex* smallFreq = nullptr;
    fftwf_plan bigForward {}, bigInverse {}, smallForward {}, smallInverse {};
};

constexpr int kBlock = 512;
} // namespace

static void BM_FftBoundStereo48k (benchmark::State& state)
{
    FftBound bound;
    for (auto _ : state)
        bound.runBlock();
    bench::setNsPerStereoSample (state, kBlock);
}
BENCHMARK (BM_FftBoundStereo48k);

// The whole chain with every module on and the FFT limit, alternating block by
// block in one loop so both see the same machine load; reports the chain's cost
// as a multiple of the limit.
static void BM_ChainOverFftBound (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MarloProcessor processor;
    processor.prepareToPlay (48000.0, kBlock);
    bench::switchEveryModuleOn (processor, kBlock);
    const auto programme = bench::makeVoiceProgramme (48000.0, 10.0);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    FftBound bound;
    double chainSeconds = 0.0, boundSeconds = 0.0;
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, programme, c, position, kBlock);
        position = position + 2 * kBlock > programme.getNumSamples() ? 0 : position + kBlock;
        const auto t0 = bench::threadCpuSeconds();
        processor.processBlock (buffer, midi);
        const auto t1 = bench::threadCpuSeconds();
        bound.runBlock();
        const auto t2 = bench::threadCpuSeconds();
        chainSeconds += t1 - t0;
        boundSeconds += t2 - t1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const auto frames = (double) state.iterations() * kBlock;
    state.counters["chain_ns_per_stereo_sample"] = 1.0e9 * chainSeconds / frames;
    state.counters["fft_bound_ns_per_stereo_sample"] = 1.0e9 * boundSeconds / frames;
    state.counters["chain_over_fft_bound"] = boundSeconds > 0.0 ? chainSeconds / boundSeconds : 0.0;
}
BENCHMARK (BM_ChainOverFftBound)->Unit (benchmark::kMillisecond);
