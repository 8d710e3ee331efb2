# Shared by the scripts that run the Standalone or jalv on JACK (source after
# host_processes.sh).

# JACK keeps a registry of its servers with eight slots, and a server that is killed (or
# hangs on its stop and is killed) keeps its slot until a server of the same name starts
# again. A test's server therefore takes its name from a pool of four shared by every test
# run on the machine (a lock file per name, held by the script and, inherited, by the
# server), so whatever a killed server leaves is reclaimed by the next one of its name,
# and the tests never fill the registry.
# take_jack_server_name: sets jack_server_name to a free name of the pool, waiting for one.
take_jack_server_name() {
  local i deadline=$((SECONDS + 300))
  while :; do
    for i in 0 1 2 3; do
      exec {jack_name_lock}>"${TMPDIR:-/tmp}/marlo-test-jack-$i.lock"
      if flock -n "$jack_name_lock"; then
        jack_server_name="marlo-test-$i"
        # A killed server of this name leaves its socket: the new one must not be taken for it.
        rm -f "/dev/shm/jack_${jack_server_name}_$(id -u)_"*
        return 0
      fi
      exec {jack_name_lock}>&-
    done
    [ $SECONDS -lt $deadline ] || fail "none of the four JACK server names of the tests was free within 300 s"
    sleep 0.5
  done
}

# release_jack_server_name: gives the name back once its server has stopped (a script's
# end does so by itself).
release_jack_server_name() {
  [ -n "${jack_name_lock:-}" ] && exec {jack_name_lock}>&-
  jack_name_lock=""
}

# start_jack_dummy LOG RATE PERIOD [JACKD_OPTION...]: a JACK dummy server with a name of
# the pool, exported as the default server; returns once it listens. Its socket is watched
# rather than a JACK tool asked: their clients' fixed names meet other servers' clients on a
# busy machine. The Standalone's tests run it without --sync: a synchronous server whose
# client (the app) was stopped by a signal hangs on its own stop past the 5 s grace.
start_jack_dummy() {
  local log="$1" rate="$2" period="$3"
  shift 3
  take_jack_server_name
  export JACK_DEFAULT_SERVER="$jack_server_name" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  start_process "$log" jackd -n "$jack_server_name" --no-realtime "$@" --timeout 10000 -d dummy -r "$rate" -p "$period"
  wait_for 10 "the JACK server never opened its socket" test -S "/dev/shm/jack_${jack_server_name}_$(id -u)_0"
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
