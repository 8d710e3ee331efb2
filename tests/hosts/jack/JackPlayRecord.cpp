// Plays a raw float file into a JACK host's inputs and records its outputs, both
// counted from the same process cycle, so the recording lines up with the file
// sample for sample and the host's blocks start where the file starts. Cycles are
// counted rather than JACK's frame times, which the server may re-sync mid-run.
//
//   marlo-jack-play-record IN.f32 OUT.f32 CHANNELS EXTRA_FRAMES HOST_IN... HOST_OUT...
//
// IN.f32 and OUT.f32 are interleaved 32-bit floats; the recording is the file's
// length plus EXTRA_FRAMES. The player and the recorder are two clients, so JACK
// orders the graph player -> host -> recorder within each cycle.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Session
{
    int channels = 0;
    std::vector<float> input;     // interleaved
    std::vector<float> recording; // interleaved, file length + extra
    std::vector<jack_port_t*> playPorts, recordPorts;
    std::atomic<int64_t> playerCycle { 0 }; // counted by the player, which runs first in a cycle
    std::atomic<int64_t> startCycle { -1 }; // the player's cycle that plays the file's first frame
    std::atomic<bool> startWanted { false };
    int64_t lastRecordedCycle = -1;         // the recorder's own
    std::atomic<int> irregularCycles { 0 }; // cycles the recorder saw twice or missed
    std::atomic<bool> recordingDone { false };
    std::atomic<bool> serverGone { false };

    size_t inputFrames() const { return input.size() / (size_t) channels; }
    size_t recordingFrames() const { return recording.size() / (size_t) channels; }
};

int play (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    const auto cycle = s.playerCycle.load() + 1;
    if (s.startWanted.load() && s.startCycle.load() < 0)
        s.startCycle.store (cycle);
    s.playerCycle.store (cycle);
    const auto start = s.startCycle.load();
    const size_t position = start < 0 ? s.inputFrames() : (size_t) (cycle - start) * frames;
    for (int c = 0; c < s.channels; ++c)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (s.playPorts[(size_t) c], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const size_t frame = position + i;
            out[i] = frame < s.inputFrames() ? s.input[frame * (size_t) s.channels + (size_t) c] : 0.0f;
        }
    }
    return 0;
}

int record (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    const auto start = s.startCycle.load();
    if (start < 0)
        return 0;
    const auto cycle = s.playerCycle.load();
    if (s.lastRecordedCycle >= 0 && cycle != s.lastRecordedCycle + 1)
        s.irregularCycles.fetch_add (1);
    s.lastRecordedCycle = cycle;
    const size_t position = (size_t) (cycle - start) * frames;
    for (int c = 0; c < s.channels; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (s.recordPorts[(size_t) c], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            if (const size_t frame = position + i; frame < s.recordingFrames())
                s.recording[frame * (size_t) s.channels + (size_t) c] = in[i];
    }
    if (position + frames >= s.recordingFrames())
        s.recordingDone.store (true);
    return 0;
}

void onShutdown (void* arg) { static_cast<Session*> (arg)->serverGone.store (true); }

bool readFloats (const char* path, std::vector<float>& data)
{
    FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    float buffer[4096];
    size_t n = 0;
    while ((n = std::fread (buffer, sizeof (float), 4096, f)) > 0)
        data.insert (data.end(), buffer, buffer + n);
    std::fclose (f);
    return true;
}

bool writeFloats (const char* path, const std::vector<float>& data)
{
    FILE* f = std::fopen (path, "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (data.data(), sizeof (float), data.size(), f) == data.size();
    return std::fclose (f) == 0 && ok;
}

jack_client_t* openClient (const char* name, JackProcessCallback callback, Session& s)
{
    jack_status_t status {};
    auto* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
        return nullptr;
    jack_set_process_callback (client, callback, &s);
    jack_on_shutdown (client, onShutdown, &s);
    return client;
}

int fail (const char* what)
{
    std::fprintf (stderr, "marlo-jack-play-record: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 5)
        return fail ("usage: IN.f32 OUT.f32 CHANNELS EXTRA_FRAMES HOST_IN... HOST_OUT...");
    Session s;
    s.channels = std::atoi (argv[3]);
    const long extra = std::atol (argv[4]);
    if (s.channels < 1 || s.channels > 8 || extra < 0 || argc != 5 + 2 * s.channels)
        return fail ("CHANNELS must be 1 to 8, followed by that many host inputs and outputs");
    if (! readFloats (argv[1], s.input) || s.input.empty() || s.input.size() % (size_t) s.channels != 0)
        return fail ("cannot read the input file");
    s.recording.assign ((s.inputFrames() + (size_t) extra) * (size_t) s.channels, 0.0f);

    auto* player = openClient ("marlo-player", play, s);
    auto* recorder = openClient ("marlo-recorder", record, s);
    if (player == nullptr || recorder == nullptr)
        return fail ("cannot connect to the JACK server");
    for (int c = 0; c < s.channels; ++c)
    {
        const auto name = "ch" + std::to_string (c + 1);
        s.playPorts.push_back (jack_port_register (player, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        s.recordPorts.push_back (jack_port_register (recorder, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
        return fail ("cannot activate the clients");
    for (int c = 0; c < s.channels; ++c)
    {
        const char* hostIn = argv[5 + c];
        const char* hostOut = argv[5 + s.channels + c];
        if (jack_connect (player, jack_port_name (s.playPorts[(size_t) c]), hostIn) != 0
            || jack_connect (recorder, hostOut, jack_port_name (s.recordPorts[(size_t) c])) != 0)
            return fail ("cannot connect to the host's ports");
    }

    // Let the new connections reach the graph before the file starts.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    s.startWanted.store (true);

    while (! s.recordingDone.load() && ! s.serverGone.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_client_close (recorder);
    jack_client_close (player);
    if (s.serverGone.load())
        return fail ("the JACK server went away");
    if (s.irregularCycles.load() != 0)
        std::fprintf (stderr, "marlo-jack-play-record: %d cycles were not played before they were recorded\n",
                      s.irregularCycles.load());
    if (! writeFloats (argv[2], s.recording))
        return fail ("cannot write the recording");
    return 0;
}
