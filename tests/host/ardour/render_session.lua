-- Second process of a host test: reopen the saved session, report what came back, save a
-- snapshot of the restored state, then export the session to a float WAV file.
dofile (os.getenv ("TW_LUA_DIR") .. "/common.lua")

tw.start_backend ()
local session = load_session (tw.env ("TW_SESSION_DIR"), tw.env ("TW_SESSION_NAME"))
assert (session, "Ardour could not reopen the session")

local route = tw.track ()
local proc = tw.instrument (route)
tw.print_parameters (proc)
tw.print_latency (route, proc)
Session:save_state ("reopened")

local export = Session:simple_export ()
export:set_name (tw.env ("TW_EXPORT_NAME"))
export:set_folder (tw.env ("TW_EXPORT_DIR"))
export:set_range (0, tonumber (tw.env ("TW_LENGTH")))
assert (export:set_preset (tw.env ("TW_EXPORT_PRESET")), "the float WAV export preset is missing")
assert (export:check_outputs (), "the export has no outputs")
assert (export:run_export (), "the export failed")
tw.report ("TW-EXPORTED")
tw.finish ()
