#!/usr/bin/env python3
# How far one set of 32-bit float WAV renders moved from another, file by file of the same
# name: the largest sample difference in dBFS and the difference's RMS against the
# reference's in dB; files that are identical are not listed.
#   bench/wav_difference.py REFERENCE_FOLDER NEW_FOLDER
import sys, os, struct, array, math
def read(path):
    d = open(path, 'rb').read()
    pos = 12; fmt = None
    while pos < len(d):
        cid, size = d[pos:pos+4], struct.unpack('<I', d[pos+4:pos+8])[0]
        body = d[pos+8:pos+8+size]
        if cid == b'fmt ': fmt = struct.unpack('<HHIIHH', body[:16])
        if cid == b'data':
            assert fmt[0] in (3, 0xFFFE) and fmt[5] == 32, (path, fmt)
            a = array.array('f'); a.frombytes(body); return a
        pos += 8 + size + (size & 1)
ref, new = sys.argv[1], sys.argv[2]
worst_peak = -999; worst_rel = -999; nd = 0
for f in sorted(os.listdir(ref)):
    if not f.endswith('.wav'): continue
    a, b = read(os.path.join(ref, f)), read(os.path.join(new, f))
    if len(a) != len(b): print('LENGTH', f, len(a), len(b)); continue
    peak = 0.0; se = 0.0; ss = 0.0
    for x, y in zip(a, b):
        e = abs(x - y)
        if e > peak: peak = e
        se += e * e; ss += x * x
    if peak == 0: continue
    nd += 1
    p = 20 * math.log10(peak); r = 10 * math.log10(se / ss) if ss > 0 else 0
    worst_peak = max(worst_peak, p); worst_rel = max(worst_rel, r)
    print(f'{f}: peak diff {p:.1f} dBFS, diff/signal rms {r:.1f} dB')
print(f'{nd} wavs differ; worst peak diff {worst_peak:.1f} dBFS, worst diff/signal {worst_rel:.1f} dB')
