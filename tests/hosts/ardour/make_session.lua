-- Makes an Ardour session on the dummy backend: one track of the given channel
-- count holding a silent region of the given length, one plug-in inserted.
-- Run through make_session.sh, which then puts the audio in the region.
--   ardour7-lua make_session.lua DIR NAME RATE CHANNELS SAMPLES TYPE ID [NAME=VALUE ...]
-- TYPE is LV2 or VST3; ID is the LV2 URI or the VST3 plug-in name.
local dir, name = arg[1], arg[2]
local rate, channels, samples = tonumber (arg[3]), tonumber (arg[4]), tonumber (arg[5])
local ptype, pid = arg[6], arg[7]

local function fail (text)
	print ("make_session: " .. text)
	os.exit (1)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then fail ("no dummy backend") end
backend:set_device_name ("Silence")
backend:set_sample_rate (rate)
backend:set_buffer_size (1024)

local session = create_session (dir, name, rate)
if not session then fail ("cannot create the session in " .. dir) end

-- Every Ardour object stays local to these functions: one still referenced when
-- the session closes would be destroyed after the engine, and crash.
local function set_parameters (proc)
	-- Parameters by the name the plug-in gives them, values as Ardour shows them.
	local controls = {}
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) then
			if plugin:parameter_is_input (j) then controls[plugin:parameter_label (j)] = n end
			n = n + 1
		end
	end
	for i = 8, #arg do
		local key, value = arg[i]:match ("^(.-)=(.*)$")
		if not key or not tonumber (value) then fail ("parameter setting must be NAME=NUMBER: " .. arg[i]) end
		if not controls[key] then fail ("no such parameter: " .. key) end
		if not ARDOUR.LuaAPI.set_processor_param (proc, controls[key], tonumber (value)) then
			fail ("cannot set " .. key .. " to " .. value)
		end
	end
end

local function insert_plugin (track)
	local kind = ({ LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 })[ptype]
	if not kind then fail ("plug-in type must be LV2 or VST3: " .. tostring (ptype)) end
	local proc = ARDOUR.LuaAPI.new_plugin (Session, pid, kind, "")
	if proc:isnil () then fail ("plug-in not found: " .. pid) end
	track:add_processor_by_index (proc, 0, nil, true)

	set_parameters (proc)
	print ("plugin", proc:display_name ())
end

local function add_track ()
	local tracks = Session:new_audio_track (channels, channels, nil, 1, "Voice",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local track = tracks:front ()
	print ("track", track:name ())
	local playlist = track:playlist ()
	local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, "voice")
	if region:isnil () then fail ("cannot make the region") end
	playlist:add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
	print ("region", region:name (), region:length ():samples ())
	insert_plugin (track)
end

add_track ()
collectgarbage ()

Session:save_state ("", false, false, false, false, false)
close_session ()

-- The Lua bindings cannot make the session range (the span an export renders),
-- so it goes into the saved file: a new id above every id in use. The saved
-- audio search path names this folder; a copy of the session would then find
-- each source twice and fail to load, so it goes.
local path = dir .. "/" .. name .. ".ardour"
local file = io.open (path, "r")
local xml = file:read ("a")
file:close ()
local top = 0
for id in xml:gmatch (' id="(%d+)"') do top = math.max (top, tonumber (id)) end
local superclocks = math.floor (samples * 282240000 / rate + 0.5)
local location = string.format ('<Locations>\n    <Location id="%d" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>',
	top + 1, superclocks)
local count
xml, count = xml:gsub ("<Locations/>", location, 1)
if count ~= 1 then fail ("unexpected session file: no empty Locations") end
xml = xml:gsub ('id%-counter="%d+"', string.format ('id-counter="%d"', top + 2), 1)
xml = xml:gsub ('<Option name="audio%-search%-path" value="[^"]*"/>', '<Option name="audio-search-path" value=""/>', 1)
file = io.open (path, "w")
file:write (xml)
file:close ()
