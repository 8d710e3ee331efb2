// Plays a raw float file into a JACK host's inputs and records its outputs, both
// counted from the same process cycle, so the recording lines up with the file
// sample for sample and the host's blocks start where the file starts. Cycles are
// counted rather than JACK's frame times, which the server may re-sync mid-run.
//
//   marlo-jack-play-record NAME IN.f32 OUT.f32 CHANNELS EXTRA_FRAMES HOST_IN... HOST_OUT...
//   marlo-jack-play-record NAME --check-server    (waits until the server takes a client)
//
// IN.f32 and OUT.f32 are interleaved 32-bit floats; the recording is the file's
// length plus the host's latency plus EXTRA_FRAMES. The player and the recorder are two clients, NAME-player
// and NAME-recorder, so JACK orders the graph player -> host -> recorder within
// each cycle. NAME must be unique on the machine, not only on the server: JACK
// names a client's notification socket after the client alone, so two clients of
// one name on two servers at once take each other's notifications.
//
// Each step has its own deadline and says which one stalled: the server answering,
// the host's ports appearing, the host's latency reaching them, the file playing.
// Before playing, it prints the latency the host's ports carry ("latency N"); they
// must all carry the same one.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto serverDeadline = std::chrono::seconds (10);
constexpr auto portsDeadline = std::chrono::seconds (20);
constexpr auto latencyDeadline = std::chrono::seconds (20);
constexpr auto stalledCyclesDeadline = std::chrono::seconds (10);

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

// Polls CONDITION every 50 ms until it holds or DEADLINE has passed.
bool waitUntil (std::chrono::milliseconds deadline, const std::function<bool()>& condition)
{
    const auto end = Clock::now() + deadline;
    while (! condition())
    {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return true;
}

jack_client_t* openClient (const std::string& name, JackProcessCallback callback, Session& s)
{
    jack_client_t* client = nullptr;
    // The server may still be starting: it is asked again until the deadline.
    waitUntil (serverDeadline, [&] {
        jack_status_t status {};
        client = jack_client_open (name.c_str(), static_cast<jack_options_t> (JackNoStartServer | JackUseExactName), &status);
        return client != nullptr;
    });
    if (client != nullptr)
    {
        jack_set_process_callback (client, callback, &s);
        jack_on_shutdown (client, onShutdown, &s);
    }
    return client;
}

// Every latency other than 0 that the host's ports carry, in either direction.
std::set<jack_nframes_t> hostLatencies (jack_client_t* client, const std::vector<std::string>& ports)
{
    std::set<jack_nframes_t> latencies;
    for (const auto& name : ports)
        if (auto* port = jack_port_by_name (client, name.c_str()))
            for (const auto mode : { JackCaptureLatency, JackPlaybackLatency })
            {
                jack_latency_range_t range {};
                jack_port_get_latency_range (port, mode, &range);
                for (const auto value : { range.min, range.max })
                    if (value != 0)
                        latencies.insert (value);
            }
    return latencies;
}

int fail (const std::string& what)
{
    std::fprintf (stderr, "marlo-jack-play-record: %s\n", what.c_str());
    return 1;
}

std::string joined (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 3 && std::strcmp (argv[2], "--check-server") == 0)
    {
        Session unused;
        auto* client = openClient (std::string (argv[1]) + "-check", play, unused);
        if (client == nullptr)
            return fail ("the JACK server did not answer within 10 s");
        jack_client_close (client);
        return 0;
    }
    if (argc < 6)
        return fail ("usage: NAME IN.f32 OUT.f32 CHANNELS EXTRA_FRAMES HOST_IN... HOST_OUT... | NAME --check-server");
    const std::string name = argv[1];
    Session s;
    s.channels = std::atoi (argv[4]);
    const long extra = std::atol (argv[5]);
    if (s.channels < 1 || s.channels > 8 || extra < 0 || argc != 6 + 2 * s.channels)
        return fail ("CHANNELS must be 1 to 8, followed by that many host inputs and outputs");
    if (! readFloats (argv[2], s.input) || s.input.empty() || s.input.size() % (size_t) s.channels != 0)
        return fail ("cannot read the input file");
    const std::vector<std::string> hostIns (argv + 6, argv + 6 + s.channels);
    const std::vector<std::string> hostOuts (argv + 6 + s.channels, argv + 6 + 2 * s.channels);
    std::vector<std::string> hostPorts = hostIns;
    hostPorts.insert (hostPorts.end(), hostOuts.begin(), hostOuts.end());

    auto* player = openClient (name + "-player", play, s);
    if (player == nullptr)
        return fail ("the JACK server did not answer within 10 s");
    auto* recorder = openClient (name + "-recorder", record, s);
    if (recorder == nullptr)
        return fail ("the JACK server did not take a second client within 10 s");

    if (! waitUntil (portsDeadline, [&] {
            for (const auto& port : hostPorts)
                if (jack_port_by_name (player, port.c_str()) == nullptr)
                    return false;
            return true;
        }))
        return fail ("the host's ports (" + joined (hostPorts) + ") did not all appear within 20 s");

    // The host publishes its latency after its first cycles.
    std::set<jack_nframes_t> latencies;
    if (! waitUntil (latencyDeadline, [&] { return ! (latencies = hostLatencies (player, hostOuts)).empty(); }))
        return fail ("no latency reached the host's outputs within 20 s");
    // A plug-in host's ports all carry the plug-in's latency ("latency N"); an app's audio
    // device may give its inputs and outputs latencies of their own ("latencies A B ..."),
    // and the recording is then long enough for the largest.
    latencies = hostLatencies (player, hostPorts);
    const auto latency = *latencies.rbegin();
    if (latencies.size() == 1)
        std::printf ("latency %u\n", latency);
    else
    {
        std::printf ("latencies");
        for (const auto value : latencies)
            std::printf (" %u", value);
        std::printf ("\n");
    }
    std::fflush (stdout);
    s.recording.assign ((s.inputFrames() + latency + (size_t) extra) * (size_t) s.channels, 0.0f);

    for (int c = 0; c < s.channels; ++c)
    {
        const auto port = "ch" + std::to_string (c + 1);
        s.playPorts.push_back (jack_port_register (player, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        s.recordPorts.push_back (jack_port_register (recorder, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
        return fail ("cannot activate the clients");
    for (int c = 0; c < s.channels; ++c)
        if (jack_connect (player, jack_port_name (s.playPorts[(size_t) c]), hostIns[(size_t) c].c_str()) != 0
            || jack_connect (recorder, hostOuts[(size_t) c].c_str(), jack_port_name (s.recordPorts[(size_t) c])) != 0)
            return fail ("cannot connect to the host's ports");

    // Let the new connections reach the graph before the file starts.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    s.startWanted.store (true);

    // The server must keep running cycles: a stall of its own or of the host ends the run.
    auto lastCycle = s.playerCycle.load();
    auto lastProgress = Clock::now();
    while (! s.recordingDone.load() && ! s.serverGone.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (const auto cycle = s.playerCycle.load(); cycle != lastCycle)
        {
            lastCycle = cycle;
            lastProgress = Clock::now();
        }
        else if (Clock::now() - lastProgress > stalledCyclesDeadline)
            return fail ("the JACK server ran no cycle for 10 s while the file played (cycle "
                         + std::to_string (lastCycle) + ")");
    }

    jack_client_close (recorder);
    jack_client_close (player);
    if (s.serverGone.load())
        return fail ("the JACK server went away");
    if (s.irregularCycles.load() != 0)
        std::fprintf (stderr, "marlo-jack-play-record: %d cycles were not played before they were recorded\n",
                      s.irregularCycles.load());
    if (! writeFloats (argv[3], s.recording))
        return fail ("cannot write the recording");
    return 0;
}
