#!/usr/bin/env python3
"""Lists the chunks of a RIFF WAVE file and decodes its 'fmt ', 'acid' and 'smpl' chunks, as JSON.

Reads the bytes with nothing but struct, following the published chunk layouts, and opens the
file once more with the standard library's wave module; it shares no code with the writer the
tests check. Exit status 1 and a message on stderr for a file that is not well-formed RIFF.
"""

import json
import struct
import sys
import wave


def chunks(data):
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    riff_size = struct.unpack_from("<I", data, 4)[0]
    if riff_size + 8 != len(data):
        raise ValueError(f"RIFF size {riff_size} + 8 is not the file size {len(data)}")
    pos = 12
    while pos < len(data):
        if pos + 8 > len(data):
            raise ValueError(f"truncated chunk header at {pos}")
        cid, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8 : pos + 8 + size]
        if len(body) != size:
            raise ValueError(f"chunk {cid!r} at {pos} runs past the end")
        yield cid.decode("latin-1"), body
        pos += 8 + size + (size & 1)   # chunks start on even offsets


def fmt(body):
    tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body)
    return {"format": tag, "channels": channels, "rate": rate, "bits": bits}


def acid(body):
    flags, root, _, _, beats, denominator, numerator, tempo = struct.unpack_from("<IHHfIHHf", body)
    return {"one_shot": bool(flags & 0x01), "root_set": bool(flags & 0x02), "stretch": bool(flags & 0x04),
            "root_note": root, "beats": beats, "meter": f"{numerator}/{denominator}", "tempo": tempo}


def smpl(body):
    _, _, period, unity, fraction, _, _, loops, _ = struct.unpack_from("<9I", body)
    return {"sample_period": period, "unity_note": unity, "pitch_fraction": fraction, "loops": loops}


def describe(path):
    with open(path, "rb") as f:
        data = f.read()
    result = {"chunks": []}
    decoders = {"fmt ": fmt, "acid": acid, "smpl": smpl}
    for cid, body in chunks(data):
        result["chunks"].append([cid, len(body)])
        if cid in decoders:
            result[cid.strip()] = decoders[cid](body)
    with wave.open(path, "rb") as w:
        result["wave"] = {"channels": w.getnchannels(), "rate": w.getframerate(),
                          "bytes_per_sample": w.getsampwidth(), "frames": w.getnframes()}
    return result


if __name__ == "__main__":
    try:
        print(json.dumps(describe(sys.argv[1]), indent=1))
    except (OSError, ValueError, struct.error, wave.Error) as e:
        print(f"riff_chunks: {e}", file=sys.stderr)
        sys.exit(1)
