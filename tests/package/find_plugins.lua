-- Which of Marlo's formats Ardour finds by itself: a session on the dummy backend, each
-- format inserted by its identifier, one line per format found ("found LV2 Marlo").
--   ardour7-lua find_plugins.lua DIR LV2_URI VST3_NAME
local dir, uri, vst3 = arg[1], arg[2], arg[3]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then
	print ("find_plugins: no dummy backend")
	os.exit (1)
end
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)

local session = create_session (dir, "find", 48000)
if not session then
	print ("find_plugins: cannot create a session in " .. dir)
	os.exit (1)
end

-- Each plug-in stays local to this function: one still referenced when the session
-- closes would be destroyed after the engine.
local function find (id, kind, label)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
	if proc:isnil () then
		print ("missing " .. label)
	else
		print ("found " .. label .. " " .. proc:display_name ())
	end
end

find (uri, ARDOUR.PluginType.LV2, "LV2")
find (vst3, ARDOUR.PluginType.VST3, "VST3")
collectgarbage ()
close_session ()
