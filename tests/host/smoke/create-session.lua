-- First process: a session with one MIDI track playing the plug-in, fed by the note script.
-- Arguments arrive as globals: session_dir, session_name, plugin_uid.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (session_dir, session_name, 48000)
assert (s, "could not create the session")

local info = ARDOUR.LuaAPI.new_plugin_info (plugin_uid, ARDOUR.PluginType.VST3)
assert (not info:isnil (), "the VST3 plug-in was not found")

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, info, nil, nil, 1, "Kick",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
local insert = track:nth_plugin (0):to_insert ()
local plugin = insert:plugin (0)
print ("PLUGIN", plugin:name (), plugin:maker ())

local controls, bypass = 0, 0
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
		if plugin:parameter_label (i) == "Bypass" then
			bypass = bypass + 1   -- the format's own bypass switch, not one of ours
		else
			controls = controls + 1
		end
	end
end
print ("PARAMETER_COUNT", controls, "plus bypass:", bypass)
print ("FIRST_LAST", plugin:parameter_label (0), plugin:parameter_label (74))

assert (plugin:preset_by_label ("Init Kick") and plugin:preset_by_label ("Underwater"), "factory programs missing")
local program = plugin:preset_by_label ("Short Pop")
assert (program, "the host lists no program \"Short Pop\"")
print ("PROGRAM_LOADED", program.label, tostring (plugin:load_preset (program)))

local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Kick Test Notes")
assert (not notes:isnil (), "the note script was not found")
track:add_processor_by_index (notes, 0, nil, true)

Session:save_state ("", false, false, false, false, false)
print ("SAVED")
AudioEngine:stop (false)
