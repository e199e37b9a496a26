"""Reads WAV files as lists of float channels: 32/64-bit float and 16/24/32-bit PCM, plain or
WAVE_FORMAT_EXTENSIBLE. The host exports float files, so NaN and infinity survive to the checks."""

import struct

PCM, FLOAT, EXTENSIBLE = 1, 3, 0xFFFE


class Wav:
    def __init__(self, rate, channels):
        self.rate = rate
        self.channels = channels  # list of lists of floats

    @property
    def frames(self):
        return len(self.channels[0]) if self.channels else 0


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF/WAVE file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == EXTENSIBLE and len(body) >= 26:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")

    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // width
    if tag == FLOAT and bits == 32:
        values = struct.unpack(f"<{count}f", samples[:count * 4])
    elif tag == FLOAT and bits == 64:
        values = struct.unpack(f"<{count}d", samples[:count * 8])
    elif tag == PCM and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{count}h", samples[:count * 2])]
    elif tag == PCM and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack(f"<{count}i", samples[:count * 4])]
    elif tag == PCM and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * 3, 3)]
    else:
        raise ValueError(f"{path}: unsupported WAV format {tag} with {bits} bits")
    frames = count // channels
    return Wav(rate, [list(values[c:frames * channels:channels]) for c in range(channels)])
