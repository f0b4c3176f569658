#!/usr/bin/env python3
# Writes the committed starting inputs of the fuzz targets into fuzz/corpus/<target>/, in the byte layouts
# that fuzz/document_case.cpp and fuzz/framework_fuzzer.cpp decode. Run it again after changing either.
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

DURATIONS = [0, 128, 256, 341, 512, 640, 768, 1024, 683, 1408, 1536, 2048, 32767, -1, 1, 511]
LAYER_COUNTS = [4, 1, 2, 3, 0, -1, 20, 21, 30, 32767, -32768, 5]

KIND_NOTE, KIND_MARK, KIND_RAW_DURATION, KIND_RAW_POSITION = 0x01, 0x02, 0x04, 0x08
KIND_RAW_COUNT, KIND_FILLED_VACANT, KIND_RAW_IDS, KIND_PLACEHOLDER = 0x10, 0x20, 0x40, 0x80


def u8(v): return struct.pack("<B", v & 0xFF)
def u16(v): return struct.pack("<H", v & 0xFFFF)
def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)


def entry(note, duration, ids=(), position=None, count=None, kind_extra=0, raw_ids=False):
    """One entry record: a note (with ids) or a rest; the duration from the table when it is in it."""
    kind = (KIND_NOTE if note else 0) | kind_extra | (KIND_RAW_IDS if raw_ids else 0)
    body = b""
    if duration in DURATIONS:
        body += u8(DURATIONS.index(duration))
    else:
        kind |= KIND_RAW_DURATION
        body += u16(duration)
    if position is not None:
        kind |= KIND_RAW_POSITION
        body += u32(position)
    if count is None:
        body += u8(len(ids))
        used = len(ids)
    elif 0 <= count <= 12:
        body += u8(count)
        used = count
    else:
        kind |= KIND_RAW_COUNT
        body += u16(count)
        used = 12
    filled = 12 if kind & KIND_FILLED_VACANT else used
    notes = list(ids) + [0] * (filled - len(ids))
    for i in range(filled):
        body += (u16(notes[i]) if raw_ids else u8(notes[i] + 1)) + u8(notes[i])
    return u8(kind) + body


def layer(staff_index, measure_offset, number, entries, flags=0, cursor=None):
    data = u8(staff_index) + u8(measure_offset) + u8(number)
    data += u8(flags | (0x10 if cursor is not None else 0)) + u8(len(entries))
    if cursor is not None:
        data += u32(cursor)
    return data + b"".join(entries)


def document(layers, command=0, layer_count=4, shown=0x0F, missing=0, staves=((1, 1),), region=None,
             flags=0):
    """region: (startMeasure, endMeasure, startSlot, endSlot, startPosition, endPosition)."""
    choice = LAYER_COUNTS.index(layer_count) if layer_count in LAYER_COUNTS else None
    data = u8(flags) + u16(command)
    data += u8(choice) if choice is not None else u8(255) + u16(layer_count)
    data += u8(shown) + u16(missing) + u8(1) + u8(len(staves) - 1)
    for number, slot in staves:
        data += u8(number) + u8(slot) + u8(0)
    sm, em, ss, es, sp, ep = region or (1, 1, 1, 1, 0, 0x7FFFFFFF)
    data += u16(sm) + u16(em) + u16(ss) + u16(es) + u32(sp) + u32(ep) + u16(0) + u16(0)
    return data + u8(len(layers)) + b"".join(layers)


def document_corpus():
    c = {}
    # The worked cases of both grids: lengthen into a rest, rest shortened to zero and deleted.
    c["eighths"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256), entry(True, 341, [2]),
                                             entry(False, 683), entry(True, 640, [3]), entry(False, 1408)])])
    c["quarters"] = document([layer(0, 0, 0, [entry(True, 512, [1, 2]), entry(False, 512), entry(True, 768, [5]),
                                              entry(False, 128)])], command=1)
    # Ids that need repair, placeholders, vacant leftovers, a record with a bad note count.
    c["ids"] = document([layer(0, 0, 0, [entry(True, 256, [3, 0, 7]), entry(False, 256, count=0),
                                         entry(True, 512, [5, 5, 5]), entry(True, 128, [-1, -1], raw_ids=True),
                                         entry(False, 0, [2], kind_extra=KIND_FILLED_VACANT),
                                         entry(True, 384, count=13), entry(False, 640, count=-1)])])
    # Two staves, two layers shown of four, one not written back, slots not the staff numbers.
    c["staves"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)]),
                            layer(0, 0, 1, [entry(True, 256, [1]), entry(False, 768)], flags=0x01),
                            layer(1, 1, 0, [entry(True, 640, [1]), entry(False, 384)]),
                            layer(1, 0, 3, [entry(True, 128, [1]), entry(False, 384)])],
                           shown=0x05, staves=((1, 2), (2, 1)), region=(1, 2, 1, 2, 0, 0x7FFFFFFF))
    # Extremes: durations and positions at their limits, a long note, a rest after a gap.
    c["extremes"] = document([layer(0, 0, 0, [entry(True, 32767, [1], position=0x7FFFFF00), entry(False, 32767),
                                             entry(True, -300, [1], position=-2147483648),
                                             entry(False, 32767, position=-2147483000),
                                             entry(True, 100, [1], position=0), entry(False, 1024, position=900)])],
                             command=1)
    # Layer counts past the cell's room, and none.
    c["many_layers"] = document([layer(0, 0, 19, [entry(True, 256, [1]), entry(False, 256)]),
                                 layer(0, 0, 20, [entry(True, 256, [1]), entry(False, 256)])],
                                layer_count=32767, shown=0xFF)
    c["no_layers"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)])], layer_count=-1)
    # Hosts that lack functions; failing loads and saves; a null region.
    for bits, name in [(0x001, "no_load"), (0x002, "no_save"), (0x004, "no_delete"), (0x008, "no_free"),
                       (0x010, "no_slot_to_inst"), (0x040, "no_show_layer"), (0x100, "no_max_layers"),
                       (0x3FF, "no_host")]:
        c[name] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)])], missing=bits,
                           staves=((0, 0), (1, 1)))
    c["failing_load_save"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)], flags=0x04),
                                       layer(0, 0, 1, [entry(True, 256, [1]), entry(False, 256)], flags=0x08)])
    c["null_region"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)])],
                                staves=((0, 0),), flags=0x01)
    # Regions at the 16-bit and 32-bit limits, and one that runs backwards.
    c["region_limits"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)])],
                                  staves=((127, 127),), region=(32767, 32767, 32765, 32767, -2147483648, 2147483647))
    c["region_backwards"] = document([layer(0, 0, 0, [entry(True, 256, [1]), entry(False, 256)])],
                                     region=(3, 1, 2, 1, 1024, 0))
    return c


def framework_corpus():
    c = {}
    # Strings: a 19- then 77- then 14-character text, capacities near the steps, a refused size, copies.
    c["string_growth"] = (u8(0) + u8(0) + u16(19) + u8(0x61) + u8(1) + u8(0) + u16(77) + u8(0x41) + u8(1)
                          + u8(0) + u16(14) + u8(0xE9) + u8(0) + u8(1) + u16(19) + u8(1) + u16(500)
                          + u8(3) + u8(1) + u8(2) + u8(0) + u8(3) + u8(0))
    c["string_large"] = u8(0) + u8(0) + u16(0xF000 + 10) + u8(0x20) + u8(3) + u8(1) + u16(11999) + u8(3) + u8(5)
    # Collections: runs of adds through the steps, deletions at and outside the ends, walks that stop early.
    c["collection_small"] = (u8(1) + u8(0) + u16(15) + u8(1) + u8(2) + u8(0) + u16(21) + u8(0) + u8(1) + u16(1)
                             + u8(1) + u16(0) + u8(4) + u8(2) + u8(0) + u8(0) + u8(4) + u8(3) + u8(1) + u8(0)
                             + u8(5) + u8(0) + u8(2) + u8(3))
    c["collection_steps"] = (u8(1) + u8(0) + u16(0xF800 + 1150) + u8(1) + u8(3) + u16(300) + u8(4) + u8(15)
                             + u8(0) + u8(0) + u8(1) + u16(5))
    c["collection_large"] = u8(1) + u8(0) + u16(0xFFFF) + u8(1) + u8(0) + u16(3) + u8(1) + u8(4) + u8(3) + u8(2)
    return c


def write(target, corpus):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in corpus.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{target}: {len(corpus)} inputs in {folder}")


if __name__ == "__main__":
    write("document_fuzzer", document_corpus())
    write("framework_fuzzer", framework_corpus())
    sys.exit(0)
