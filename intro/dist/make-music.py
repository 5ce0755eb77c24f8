#!/usr/bin/env python3
"""Writes install.mid, the intro's music: a short, quiet loop in C minor, two tracks."""
import struct
import sys

TICKS = 240  # per quarter note


def var(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    body = b"".join(var(delta) + data for delta, data in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def notes(channel, program, pitches, length, velocity):
    events = [(0, bytes([0xC0 | channel, program]))]
    for p in pitches:
        events.append((0, bytes([0x90 | channel, p, velocity])))
        events.append((length, bytes([0x80 | channel, p, 0])))
    return events


tempo = [(0, b"\xff\x51\x03" + struct.pack(">I", 300000)[1:])]
melody = notes(0, 88, [60, 63, 67, 70, 68, 67, 63, 65, 67, 63, 60, 58, 60, 55, 58, 60], TICKS, 90)
bass = notes(1, 89, [36, 44, 39, 43], TICKS * 4, 70)
data = b"MThd" + struct.pack(">IHHH", 6, 1, 2, TICKS) + track(tempo + melody) + track(bass)
with open(sys.argv[1] if len(sys.argv) > 1 else "install.mid", "wb") as f:
    f.write(data)
