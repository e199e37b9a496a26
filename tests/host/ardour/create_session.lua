-- First process of a host test: a new session with one MIDI track holding the note player and
-- the instrument; the program and the parameter changes the test asks for; then save.
dofile (os.getenv ("TW_LUA_DIR") .. "/common.lua")

tw.start_backend ()
local session = create_session (tw.env ("TW_SESSION_DIR"), tw.env ("TW_SESSION_NAME"), tonumber (tw.env ("TW_RATE", "48000")))
assert (session, "Ardour could not create the session")

local kind = tw.env ("TW_PLUGIN_TYPE")
local info = ARDOUR.LuaAPI.new_plugin_info (tw.env ("TW_PLUGIN_ID"), kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
assert (not info:isnil (), "Ardour does not know the plug-in " .. tw.env ("TW_PLUGIN_ID"))

Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, info, nil, nil, 1, "Kick", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local route = tw.track ()

-- Ardour connects a new track to the master bus from another thread, and headless it has now
-- and then not done so by the time the session is saved (the export is then pure silence):
-- connect the outputs here, whatever that thread does.
do
	local out = route:output ()
	local master_in = Session:master_out ():input ()
	for c = 0, 1 do
		local port, dest = out:audio (c), master_in:audio (c)
		if not port:connected_to (dest:name ()) then
			assert (out:connect (port, dest:name (), nil) == 0, "could not connect the track to the master bus")
		end
	end
end

if tw.env ("TW_NOTES", "0") == "1" then
	local player = ARDOUR.LuaAPI.new_luaproc (Session, tw.env ("TW_NOTES_NAME", "TW Host Test Notes"))
	assert (not player:isnil (), "the note player script was not found")
	assert (route:add_processor_by_index (player, 0, nil, true) == 0, "the note player could not be added")
end

local proc = tw.instrument (route)
tw.report ("TW-INSTRUMENT", proc:display_name ())

local program = tw.env ("TW_PROGRAM", "")
if program ~= "" then
	local plug = proc:to_insert ():plugin (0)
	local preset = plug:preset_by_label (program)
	assert (preset, "the host lists no program \"" .. program .. "\"")
	tw.report ("TW-PROGRAM", preset.label, preset.uri, plug:load_preset (preset))
end

tw.apply_settings (proc, tw.env ("TW_SET", ""))

-- Snapshots with every parameter at the bottom and at the top of its range: the plug-in's own
-- saved state then tells what plain value each end of the host's range stands for.
if tw.env ("TW_PROBE_RANGES", "0") == "1" then
	local plug = proc:to_insert ():plugin (0)
	for _, ending in ipairs ({ { 0.0, "lowest" }, { 1.0, "highest" } }) do
		for i = 0, plug:parameter_count () - 1 do
			if plug:parameter_is_input (i) and plug:parameter_is_control (i) and plug:parameter_label (i) ~= "Bypass" then
				ARDOUR.LuaAPI.set_processor_param (proc, i, ending[1])
			end
		end
		Session:save_state (ending[2])
		tw.report ("TW-SNAPSHOT", ending[2])
	end
end

tw.print_parameters (proc)
tw.print_latency (route, proc)
Session:save_state ("")
tw.finish ()
