# Shared by the scripts that run the Standalone or jalv on JACK (source after
# host_processes.sh).

# start_jack_dummy LOG NAME RATE PERIOD: a JACK dummy server of that name, exported as
# the default server; returns once it listens. Its socket is watched rather than a JACK
# tool asked: their clients' fixed names meet other servers' clients on a busy machine.
# Without --sync: a synchronous server whose client (the app) was stopped by a signal
# hangs on its own stop past the 5 s grace, is killed and leaves its slot in JACK's
# registry of servers, which holds eight; full, no JACK server of the machine starts.
start_jack_dummy() {
  local log="$1" name="$2" rate="$3" period="$4"
  export JACK_DEFAULT_SERVER="$name" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  start_process "$log" jackd -n "$name" --no-realtime --timeout 10000 -d dummy -r "$rate" -p "$period"
  wait_for 10 "JACK server" test -S "/dev/shm/jack_${name}_$(id -u)_0"
  sleep 0.5 # from bind to listen
}

# standalone_jack_settings HOME RATE PERIOD: the Standalone's audio settings as a user
# leaves them after choosing JACK and unmuting the input.
standalone_jack_settings() {
  mkdir -p "$1/.config"
  cat >"$1/.config/Marlo.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$2" audioDeviceBufferSize="$3"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
}

# quit_standalone PID: quits the Standalone app through its window's close button, as a
# user does, so it closes its JACK client; a client stopped by a signal can keep the
# server from stopping in time (and its slot in the registry with it).
quit_standalone() {
  local window width
  window="$(xdotool search --onlyvisible --name '^Marlo$' | head -1)"
  [ -n "$window" ] || return 0
  width="$(xwininfo -id "$window" | awk '/Width:/{print $2}')"
  xdotool mousemove --window "$window" $((width - 21)) 16 click 1
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}
