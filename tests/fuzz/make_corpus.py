#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into tests/fuzz/corpus/<target>/: small valid
files and the corruptions we know. Run it again after changing a seed. Files named
finding_* are inputs the fuzzers found; this script leaves them alone."""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

PARAMS = [("masterActive", 1), ("declickOn", 1), ("declickSens", 0.55), ("declickReduce", 24), ("declickHf", 0.1),
          ("declickListen", 0), ("denoiseOn", 1), ("denoiseDepth", 0.4), ("eqOn", 1), ("eqClean", 1), ("eqDeMud", 0),
          ("eqPresence", 0), ("eqAir", 0), ("eqHpfHz", 80), ("eqDeMudDb", -2.5), ("eqPresenceDb", 1.5),
          ("eqAirDb", 1.5), ("auto", 1), ("levelMode", 1), ("targetRms", -16), ("compDensity", 0.45),
          ("compAttack", 8), ("compRelease", 180), ("gateOn", 1), ("gateThreshold", -42), ("gateRange", 18),
          ("gateRelease", 130), ("deessOn", 0), ("deessFreq", 6000), ("deessAmount", 0.45), ("deessWidth", 0.65),
          ("deessListen", 0), ("outputOn", 1), ("ceiling", -1), ("limiterSpeed", 0), ("outputTrim", 0),
          ("monoCheck", 0)]

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    # The framework's form: the size, a dot, then 6 bits a character from the lowest bit up.
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(TABLE[(bits >> (6 * i)) & 63] for i in range(chars)))


def floats(values) -> bytes:
    return b"".join(struct.pack("<f", v) for v in values)


def room_profile(bins=2048):
    half = [2.0e-3 * (20.0 if k % 5 == 1 else 1.0) / (1.0 + 0.01 * k) for k in range(bins // 2 + 1)]
    return half + [half[k] for k in range(bins // 2 - 1, 0, -1)]


def state_xml(profile=b"", valid=None, root="PARAMETERS", params=PARAMS, extra=""):
    valid = (len(profile) > 0) if valid is None else valid
    children = "".join('<PARAM id="%s" value="%s"/>' % (i, v) for i, v in params)
    return ('<?xml version="1.0" encoding="UTF-8"?> <%s noiseProfile="%s" noiseProfileValid="%d" editorWidth="1140" '
            'editorHeight="652" currentPresetName="Seed"%s showTooltips="1">%s</%s>'
            % (root, juce_base64(profile), 1 if valid else 0, extra, children, root))


def state_block(xml: str, length=None) -> bytes:
    text = xml.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text) if length is None else length) + text + b"\0"


def state_seeds():
    profile = floats(room_profile())
    valid = state_block(state_xml())
    nan_profile = floats([float("nan")] + room_profile()[1:])
    return {
        "fresh": valid,
        "with_profile": state_block(state_xml(profile)),
        "lower_case_root": state_block(state_xml(root="parameters")),
        "wrong_root": state_block(state_xml(root="PRESET")),
        "wrong_magic": b"VC3!" + valid[4:],
        "truncated": valid[: len(valid) // 2],
        "header_only": valid[:8],
        "zero_length": b"VC2!" + struct.pack("<I", 0) + valid[8:],
        "huge_length": state_block(state_xml(), length=0xFFFFFFF0),
        "sign_bit_length": state_block(state_xml(), length=0x80000000),
        "nan_profile": state_block(state_xml(nan_profile)),
        "short_profile": state_block(state_xml(floats(room_profile()[:100]))),
        "odd_profile_bytes": state_block(state_xml(profile[:4099])),
        "valid_flag_without_data": state_block(state_xml(b"", valid=True)),
        "bad_base64": state_block(state_xml().replace('noiseProfile="0."', 'noiseProfile="99999999.@@@"')
                                  .replace('noiseProfileValid="0"', 'noiseProfileValid="1"')),
        "nan_values": state_block(state_xml(params=[(i, "nan") for i, _ in PARAMS])),
        "huge_values": state_block(state_xml(params=[(i, "1e39") for i, _ in PARAMS])),
        "missing_params": state_block(state_xml(params=PARAMS[:5])),
        "param_without_value": state_block(state_xml().replace('<PARAM id="ceiling" value="-1"/>', '<PARAM id="ceiling"/>')),
        "duplicate_params": state_block(state_xml(params=PARAMS + [("ceiling", "-6"), ("ceiling", "-0.1")])),
        "unparsable": state_block('<?xml version="1.0"?> <PARAMETERS a="1"><PARAM id=></PARAMETERS'),
        "nested": state_block('<PARAMETERS>' + '<a>' * 40 + '</a>' * 40 + '</PARAMETERS>'),
        "repeated_attribute": state_block(state_xml().replace('<PARAM id="eqClean" value="1"/>',
                                                              '<PARAM id="eqClean" value="x" value="0"/>')),
        "not_utf8": state_block(state_xml().replace('"Seed"', '"S\xff\xfed"')),
    }


def ui_seeds():
    return {
        "valid": b'{"editorWidth": 1200, "editorHeight": 700, "showTooltips": true}',
        "largest": b'{"editorWidth": 1680, "editorHeight": 960, "showTooltips": false}',
        "too_wide": b'{"editorWidth": 1681, "editorHeight": 960}',
        "width_only": b'{"editorWidth": 1200}',
        "tips_only": b'{"showTooltips": false}',
        "strings": b'{"editorWidth": "1200", "editorHeight": "700", "showTooltips": "yes"}',
        "fractions": b'{"editorWidth": 1200.9, "editorHeight": 537.9}',
        "huge": b'{"editorWidth": 1e300, "editorHeight": -1e300, "showTooltips": 1e999}',
        "array": b'[1140, 652, true]',
        "text": b'hello',
        "empty": b'',
        "truncated": b'{"editorWidth": 1200, "editorHe',
        "nested": b'{"a": ' + b'[' * 40 + b']' * 40 + b'}',
        "unicode": '{"editorWidth": 1200, "editorHeight": 700, "\u00e9\u4e2d": "\U0001F600"}'.encode("utf-8"),
        "bom": b'\xef\xbb\xbf{"showTooltips": false}',
        "long_exponent": b'{"editorWidth": 1e99999999999, "editorHeight": 99999999999999999999}',
        "not_utf8": b'{"showTooltips": false, "\xff\xfe": 1}',
    }


def noise_seeds():
    profile = room_profile()
    return {
        "room": floats(profile),
        "nan": floats([float("nan")] + profile[1:]),
        "largest": floats([3.4e38] * 2048),
        "short": floats(profile[:2047]),
        "empty": b"",
        "three_bytes": b"\x00\x00\x80",
    }


def wav(channels=1, rate=48000, bits=16, frames=64, fmt=1, data_size=None, samples=None, block_align=None):
    bytes_per = bits // 8
    if samples is None:
        samples = [int(0.3 * 32767 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames * channels)]
    if fmt == 3:
        body = b"".join(struct.pack("<f", s) for s in samples)
    elif bits == 16:
        body = b"".join(struct.pack("<h", max(-32768, min(32767, int(s)))) for s in samples)
    elif bits == 24:
        body = b"".join(struct.pack("<i", int(s) * 256)[:3] for s in samples)
    else:
        body = bytes((int(s) // 256 + 128) & 255 for s in samples)
    align = block_align if block_align is not None else channels * bytes_per
    fmt_chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * align, align, bits)
    size = len(body) if data_size is None else data_size
    chunks = b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + b"data" + struct.pack("<I", size) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def ieee_extended(rate):
    exponent = 16383 + int(math.floor(math.log2(rate)))
    mantissa = int(rate * 2 ** (63 - int(math.floor(math.log2(rate)))))
    return struct.pack(">HQ", exponent, mantissa)


def aiff(channels=1, rate=44100, frames=64, declared=None):
    samples = [int(0.3 * 32767 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames * channels)]
    body = b"".join(struct.pack(">h", s) for s in samples)
    comm = struct.pack(">hIh", channels, frames if declared is None else declared, 16) + ieee_extended(rate)
    ssnd = struct.pack(">II", 0, 0) + body
    chunks = b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", 4 + len(chunks)) + b"AIFF" + chunks


def flac_header_only(rate=48000, channels=1, bits=16, total=64):
    # STREAMINFO only, no frames: a header without audio.
    packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | total
    info = struct.pack(">HH", 4096, 4096) + b"\0\0\0\0\0\0" + packed.to_bytes(8, "big") + b"\0" * 16
    return b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info


def audio_seeds():
    return {
        "mono16.wav": wav(),
        "stereo24.wav": wav(channels=2, bits=24),
        "float.wav": wav(fmt=3, bits=32, samples=[0.5, -0.5, float("nan"), float("inf"), -float("inf"), 3e38, 1e-40, 0.0] * 8),
        "8bit.wav": wav(bits=8),
        "8ch.wav": wav(channels=8, frames=8),
        "1hz.wav": wav(rate=1, frames=8),
        "768k.wav": wav(rate=768000, frames=64),
        "header_only.wav": wav(frames=0),
        "long_claim.wav": wav(frames=16, data_size=0x7FFFFFF0),
        "zero_align.wav": wav(block_align=0),
        "truncated.wav": wav()[:60],
        "mono.aiff": aiff(),
        "long_claim.aiff": aiff(frames=16, declared=0x7FFFFFF0),
        "header_only.flac": flac_header_only(),
        "empty": b"",
    }


def cli_seeds():
    def argv(*args):
        return b"\0".join(a.encode("utf-8") for a in args)
    return {
        "render": argv("in.wav", "-o", "out.wav", "--preset", "ACX Audiobook", "--mode", "acx", "--bits", "24"),
        "batch": argv("--out-dir", "out", "--jobs", "4", "a.wav", "b.flac", "--report", "-"),
        "inline": argv("--block=64", "--set", "deessOn=on", "--set=ceiling=-1.5", "--plot-size=800x300", "x.wav"),
        "noise": argv("--learn-noise", "0:2.5", "--save-noise-profile", "room", "v.wav"),
        "bad_noise": argv("--learn-noise", "2:1", "v.wav"),
        "choice": argv("--set", "levelMode=COMMERCIAL", "--set", "limiterSpeed=2", "v.wav"),
        "set_out_of_range": argv("--set", "ceiling=1e39", "--set", "targetRms=nan", "v.wav"),
        "dash_dash": argv("--", "-o", "--help"),
        "missing_value": argv("v.wav", "--block"),
        "help": argv("-h"),
        "list": argv("--list-presets", "--show-params"),
        "shard": argv("--manifest", "list.txt", "--shard", "4/4", "--skip-existing", "--out-dir", "o", "--report", "s.json"),
        "merge": argv("--merge-reports", "a.json", "b.json", "--report=all.json", "-q"),
        "not_utf8": argv("take.wav") + b"\0take\xff\xfe.wav",
        "set_shown_texts": argv("--set", "deessAmount=30%", "--set", "deessFreq=6.5 kHz", "--set", "ceiling=-1.0 dBTP",
                                "--set", "compAttack=0.012 s", "--set", "eqPresenceDb=+1.5 dB", "v.wav"),
        "parameter_text_overflow": b"1e99999999999 dB",
        "parameter_text_tiny": b"-1e-99999999999 kHz",
        "empty": b"",
    }


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    states = state_seeds()
    write("fuzz_state", states)
    write("fuzz_user_preset", {k: states[k] for k in ("fresh", "with_profile", "wrong_root", "truncated",
                                                      "huge_length", "nan_values", "nan_profile")})
    write("fuzz_ui_settings", ui_seeds())
    write("fuzz_noise_profile", noise_seeds())
    write("fuzz_audio_input", audio_seeds())
    write("fuzz_render_cli", cli_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
