#!/usr/bin/env python3
"""Writes the seed corpus of both fuzz targets: exchanges a healthy machine
would have, for the fuzzer to start its mutations from. Run it again after a
change of either target's input layout (fuzz_replies.cpp, fuzz_jog.cpp)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# fuzz_replies: selectors in the order of its operation table.
OPS = ["OC", "@OC", "CL", "CA", "OF", "BT", "LO", "LI", "LM", "FM", "MD", "OFF", "CHANGE", "VS", "PA", "PR",
       "HM", "MOVE_XY", "VZ", "ZREL", "ZABS", "MOVE_Z", "CUBE", "LETTERING", "CIRCLE"]

# A healthy answer: CTS dropped as the frame is taken, raised 100 us after the reply.
HEALTHY = 0x03


def answer(reply=b"", control=HEALTHY):
    return bytes([control, len(reply)]) + reply


def position(x, y, z):
    return b"X: %06d;Y: %06d;Z: %06d;\r\x1a" % (x, y, z)


def mode_reply(mode):
    return b"\x1bMD:%d\r\x1a" % mode


NONE = answer()
MD2 = answer(mode_reply(2))


def replies_input(ops, script, triple=(0, 0, 0), cts=1, strict=False):
    """ops: list of (name, ints, speeds)."""
    data = bytes([len(ops) - 1])
    for name, ints, speeds in ops:
        ints = list(ints) + [0] * (6 - len(ints))
        speeds = list(speeds) + [0] * (2 - len(speeds))
        data += bytes([OPS.index(name)]) + struct.pack("<6i", *ints) + bytes(speeds)
    data += struct.pack("<3i", *triple) + bytes([cts | (2 if strict else 0)])
    return data + b"".join(script)


def move(x, y, z):
    """The six answers of a whole XY or Z move in HPGL line mode."""
    return [NONE, MD2, answer(position(x, y, z)), NONE, MD2, answer(position(x, y, z))]


def replies_seeds():
    seeds = {
        "position_query": replies_input([("OC", [], [])], [answer(position(1234, 567, 89))]),
        "absolute_position_query": replies_input([("@OC", [], [])], [answer(position(901234, 0, 0))]),
        "contouring": replies_input([("CL", [100], []), ("CA", [45], [])], [NONE, NONE]),
        "auxiliary_queries": replies_input(
            [("OF", [], []), ("BT", [], [])],
            [answer(b"X:040;Y:040;Z:100;  \r\x1a"), answer(b"\x1bBT: 0000999424 \r\x1a")]),
        "mode_commands": replies_input(
            [("LO", [], []), ("LI", [], []), ("FM", [], []), ("MD", [], [])],
            [answer(b"\x1bLO:\r\x1a"), answer(b"\x1bLI:\r\x1a"), answer(b"\x1b" b"FL:\r\x1a"), answer(mode_reply(3))]),
        "change_mode_from_file": replies_input(
            [("CHANGE", [1], [])], [answer(mode_reply(3)), NONE, answer(b"\x1bLI:\r\x1a")]),
        "change_mode_from_local": replies_input(
            [("CHANGE", [2], [])], [answer(mode_reply(0)), answer(b"\x1bLM:\r\x1a")]),
        "plot_relative": replies_input(
            [("PR", [100, -100], [])],
            [MD2, answer(position(5000, 5000, 0)), NONE, MD2, answer(position(5100, 4900, 0))]),
        "plot_relative_refused": replies_input(
            [("PR", [-6000, 20000], [])],
            [MD2, answer(position(5000, 5000, 0)), NONE, MD2, answer(position(5000, 5000, 0))]),
        "move_xy": replies_input([("MOVE_XY", [500, 600], [60])], move(500, 600, 0)),
        "move_xy_out_of_range": replies_input([("MOVE_XY", [12000, 600], [60])], move(0, 0, 0)[:3]),
        "z_relative": replies_input(
            [("ZREL", [-300], [])],
            [answer(position(0, 0, 1000)), NONE, MD2, answer(position(0, 0, 700))]),
        "move_z": replies_input([("MOVE_Z", [1500], [40])], move(0, 0, 1500)),
        "plain_commands": replies_input(
            [("VS", [], [60]), ("PA", [100, 200], []), ("HM", [], []), ("VZ", [], [60])],
            [NONE, NONE, NONE, NONE]),
        "z_absolute_and_plotter_off": replies_input([("ZABS", [2999], []), ("OFF", [], [])], [NONE, NONE]),
        "cube": replies_input([("CUBE", [], [])], move(1000, 1000, 2999) * 44),
        # rayon 1000 around (5000, 5000) at Z 2000, segment 100, angle 10
        "circle": replies_input(
            [("CIRCLE", [1000, 5000, 5000, 2000, 100, 10], [60, 40])],
            move(6000, 5000, 0) + [NONE] * 4 + move(5000, 6000, 2000) * 64),
        # A machine that answers slowly and glitches its CTS.
        "slow_machine": replies_input(
            [("OC", [], [])], [answer(position(1, 2, 3), control=HEALTHY | (4 << 2) | (2 << 5) | 0x80)]),
        "cts_low_at_start": replies_input([("OC", [], [])], [answer(position(1, 2, 3))], cts=0),
        # As the programs run the driver: a reply off its layout stops the link.
        "strict_plot_relative": replies_input(
            [("PR", [100, -100], [])],
            [MD2, answer(position(5000, 5000, 0)), NONE, MD2, answer(position(5100, 4900, 0))], strict=True),
        "strict_move_z": replies_input([("MOVE_Z", [1500], [40])], move(0, 0, 1500), strict=True),
        "strict_garbled_position": replies_input(
            [("PR", [100, 0], [])], [MD2, answer(b"X: 00A000;Y: 005000;Z: 000000;\r\x1a"), NONE], strict=True),
    }
    return seeds


def record(kind, number, value):
    return struct.pack("<BBh", kind, number, value)


def step(records=(), passes=1, torn=None, end=False):
    control = len(records) | (0x04 if torn is not None else 0) | (0x08 if end else 0) | ((passes - 1) << 4)
    data = bytes([control]) + b"".join(records)
    if torn is not None:
        data += bytes([torn])
    return data


def jog_input(axes, buttons, steps, mode=2, x=6000, y=8000, z=1500):
    return bytes([axes, buttons, mode]) + struct.pack("<3H", x, y, z) + b"".join(steps)


BUTTON, AXIS, INIT = 1, 2, 0x80


def jog_seeds():
    return {
        "held_stick": jog_input(3, 12, [step([record(AXIS, 2, 10000), record(AXIS, 0, 30000)], passes=4),
                                        step([record(AXIS, 1, -20000)], passes=3),
                                        step([record(AXIS, 0, 0), record(AXIS, 1, 0)], passes=2)]),
        "held_buttons": jog_input(3, 11, [step([record(AXIS, 2, 5000)]),
                                          step([record(BUTTON, 3, 1)], passes=3),
                                          step([record(BUTTON, 3, 0), record(BUTTON, 5, 1)], passes=3),
                                          step([record(BUTTON, 5, 0), record(BUTTON, 10, 1)], passes=2),
                                          step([record(BUTTON, 10, 0), record(BUTTON, 7, 1)], passes=2),
                                          step([record(BUTTON, 7, 0), record(BUTTON, 4, 1)], passes=4)]),
        "start_up_records": jog_input(4, 12, [step([record(BUTTON | INIT, 0, 0), record(BUTTON | INIT, 9, 1),
                                                    record(AXIS | INIT, 3, 123)], passes=2)], mode=0),
        "few_controls": jog_input(2, 0, [step([record(BUTTON, 3, 1), record(AXIS, 2, 32767),
                                               record(AXIS, 1, -32768)], passes=3)], mode=3),
        "near_the_edge": jog_input(3, 11, [step([record(AXIS, 2, -32767), record(AXIS, 0, 32767),
                                                 record(AXIS, 1, 32767)], passes=8),
                                           step([record(BUTTON, 6, 1)], passes=4)], x=11000, y=500, z=2900),
        "device_fails": jog_input(3, 11, [step([record(AXIS, 0, 4000)], passes=2), step(torn=2)]),
        "device_ends": jog_input(3, 11, [step([record(BUTTON, 9, 1)], passes=2, end=True), step(passes=2)]),
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("fuzz_replies", replies_seeds())
    write("fuzz_jog", jog_seeds())
