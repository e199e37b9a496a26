-- Shared by the host-test session scripts: reading the test's settings from the environment and
-- printing what Ardour shows of the instrument in lines the analysis step parses.

tw = {}

-- One report line: fields joined by tabs (Ardour's print joins its arguments with spaces).
function tw.report (...)
	local fields = {}
	for i = 1, select ("#", ...) do fields[i] = tostring (select (i, ...)) end
	print (table.concat (fields, "\t"))
end

function tw.env (name, fallback)
	local v = os.getenv (name)
	if v == nil or v == "" then
		if fallback == nil then error ("missing environment variable " .. name) end
		return fallback
	end
	return v
end

-- The dummy backend runs without a sound card and faster than real time; the block size is fixed
-- so that the reference render can use the same one.
function tw.start_backend ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (AudioEngine:current_backend_name () == "Dummy", "the dummy audio backend is missing")
	backend:set_buffer_size (tonumber (tw.env ("TW_BLOCK", "1024")))
	return backend
end

function tw.track ()
	local route = Session:route_by_name ("Kick")
	assert (not route:isnil (), "the session has no track \"Kick\"")
	return route
end

-- The instrument is the only plug-in on the track that is not the note player.
function tw.instrument (route)
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () ~= tw.env ("TW_NOTES_NAME", "TW Host Test Notes") then return proc end
		i = i + 1
	end
	error ("the track has no instrument")
end

function tw.print_parameters (proc)
	local plug = proc:to_insert ():plugin (0)
	tw.report ("TW-PLUGIN", plug:name (), plug:parameter_count ())
	for i = 0, plug:parameter_count () - 1 do
		if plug:parameter_is_input (i) and plug:parameter_is_control (i) then
			local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			local d = t[2]
			tw.report (string.format ("TW-PARAM\t%d\t%s\t%.9g\t%.9g\t%.9g\t%s\t%s\t%s\t%.9g",
				i, plug:parameter_label (i), d.lower, d.upper, d.normal,
				tostring (d.toggled), tostring (d.integer_step), tostring (d.enumeration),
				ARDOUR.LuaAPI.get_processor_param (proc, i, true)))
		end
	end
end

function tw.parameter_index (proc, label)
	local plug = proc:to_insert ():plugin (0)
	for i = 0, plug:parameter_count () - 1 do
		if plug:parameter_label (i) == label then return i end
	end
	error ("the instrument has no parameter named \"" .. label .. "\"")
end

-- TW_SET: "Name=normalised;Name=normalised", set as a host's automation would.
function tw.apply_settings (proc, text)
	for name, value in string.gmatch (text, "([^;=]+)=([^;]+)") do
		local ok = ARDOUR.LuaAPI.set_processor_param (proc, tw.parameter_index (proc, name), tonumber (value))
		tw.report ("TW-SET", name, value, ok)
	end
end

function tw.print_latency (route, proc)
	tw.report ("TW-LATENCY", proc:signal_latency (), route:signal_latency ())
end

-- Ardour 7.3 races its running engine when a session is closed; stopping the engine and
-- leaving without close_session is the combination that exits cleanly.
function tw.finish ()
	tw.report ("TW-DONE")
	AudioEngine:stop ()
end
