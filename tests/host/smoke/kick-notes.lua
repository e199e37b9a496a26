ardour {
	["type"]    = "dsp",
	name        = "Kick Test Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Talven Techno",
	description = [[Plays MIDI note 36 on every off-beat at 120 BPM (0.25 s, 0.75 s, ...) while the transport rolls, so its kicks fall between the sequencer's.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (_, _, n_samples)
	local cnt = 1
	if not Session:transport_rolling () then return end
	local period = math.floor (rate / 2)
	local start = Session:transport_sample ()
	for i = 0, n_samples - 1 do
		local t = start + i
		-- Event times in Lua DSP scripts count from 1.
		if t % period == math.floor (period / 2) then
			midiout[cnt] = { time = i + 1, data = { 0x90, 36, 110 } }
			cnt = cnt + 1
		elseif t % period == 0 then
			midiout[cnt] = { time = i + 1, data = { 0x80, 36, 0 } }
			cnt = cnt + 1
		end
	end
end
