#!/usr/bin/env python3
"""make-seeds.py: writes the seed corpora of the fuzz targets (corpus/<target>/).

The structured targets read their input with libFuzzer's FuzzedDataProvider:
texts from the front, each ended by a backslash and one more byte (a doubled
backslash stands for one), byte runs from the front, and numbers from the end,
the last byte the most significant. Seed builds inputs in that layout, so that
each seed is the case its name says. Run it again after changing a target's
input layout. Inputs that fuzzing found (found-*) are kept as they were found.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
NOT_MEASURED = struct.unpack("<f", bytes.fromhex("ffff7f7f"))[0]


class Seed:
    def __init__(self):
        self.front = b""
        self.back = b""  # in the order the target consumes it

    def text(self, value):
        self.front += value.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def raw(self, value):
        self.front += value
        return self

    def number(self, value, size):
        self.back += value.to_bytes(size, "big")
        return self

    def floats(self, *values, unmeasured=0):
        self.front += struct.pack("<%df" % len(values), *values)
        return self.number(unmeasured, 2)

    def bytes(self):
        return self.front + self.back[::-1]


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def device(seed, kind, serial, hardware, word=0x01020304, revision=7):
    return seed.text(kind).text(serial).text(hardware).number(word, 4).number(revision, 4)


def shot(name, kind, serial, hardware, ball, putt=False, follow=(), token=b"", company=b"Corvantis Zizere"):
    seed = device(Seed(), kind, serial, hardware).text(token).text(company)
    seed.floats(*ball).number(1 if putt else 0, 1)
    seed.number(sum(bit for bit, _, _ in follow), 1)
    for _, values, unmeasured in follow:
        seed.floats(*values, unmeasured=unmeasured)
    write("shot_message", name, seed.bytes())


def shot_seeds():
    spin = (1, (2500.0, -300.0), 0)
    club = (2, (100.0, 98.0, -2.5, 2.0, 1.0, 60.0, 20.5, 3.5, -1.25, 4.75, 0.0, 1200.0), 0b10)
    putt_ball = (4, (8.0, 2.0, 30.0, -1.0, 1234.0, 5.0, 250.0, 40.0, 3500.0, 0.25, 0.75, 10.0, 2.5), 0)
    downswing = (8, (5.0, 1.0, -0.5, 0.25, 70.0, 4.0, 1.0, 0.0, 100.0, 0.0), 0)
    shot("full-shot", b"LM-2", b"LM2-000123", b"HW-B", (150.0, 1.5, 12.0), follow=(spin, club))
    shot("putt", b"LM-2", b"LM2-000123", b"HW-B", (10.0, 0.5, 2.0), putt=True, follow=(putt_ball, downswing))
    # A serial in a single-byte code page made a body that is not UTF-8
    # (found-code-page-company is the input fuzzing found, with such a company).
    shot("code-page-serial", b"LM-2", b"LM-\xe9", b"HW-B", (150.0, 1.5, 12.0))
    shot("utf8-and-cut-sequences", b"\xc3\x84hnlich", b"SN\xc3", b"HW \xf0\x9f\x98\x80 \xe2\x82", (1.0, 2.0, 3.0))
    shot("escapes", b'A\x00B"\\\t\x1f\x7f', b"S/N", b"\r\n", (0.0, -0.0, 1e-7), token=b"tok\\en")
    shot("nonfinite-floats", b"LM", b"S", b"H", (float("nan"), float("inf"), NOT_MEASURED),
         follow=((2, (0.0,) * 12, 0),))


def device_info_seeds():
    def seed(name, kind, serial, hardware, null_when_empty=0, before=b"", word=0x01020304):
        data = device(Seed(), kind, serial, hardware, word).number(null_when_empty, 1).raw(before)
        write("device_info", name, data.bytes())

    seed("plain", b"LM-2", b"LM2-000123", b"HW-B")
    seed("zero-bytes", b"LM\x002", b"SN\x00\x31", b"H\x00", before=b"old longer contents")
    seed("empty-without-pointers", b"", b"", b"", null_when_empty=1, word=0xFFFFFFFF)
    seed("code-page", b"\xc4hnlich", b"LM-\xe9", b"\xff" * 40)


def cipher_seeds():
    def seed(name, decrypt, payload, capacity, vast=0):
        data = Seed().number(decrypt, 1).number(vast, 1).number(capacity, 2).raw(payload)
        write("cipher_exports", name, data.bytes())

    block = bytes(range(16))
    seed("encrypt-one-block", 0, block, 16)
    seed("encrypt-partial-block-short-buffer", 0, bytes(20), 8)
    seed("decrypt-two-blocks", 1, block * 2, 32)
    seed("decrypt-partial-block", 1, bytes(20), 40)
    seed("empty", 0, b"", 0)
    seed("vast-capacity", 1, block * 3, 5, vast=1)


def configuration_seeds():
    def seed(name, text):
        write("configuration", name, text)

    seed("canonical", b"<sdkServer>shots.example.com</sdkServer>\r\n")
    seed("indented-with-other-lines", b"\r\n    <sdkServer> my shots host </sdkServer>  \r\nmore\r\n")
    seed("two-elements", b"<sdkServer>a.test</sdkServer>\n<sdkServer>b.test</sdkServer>\n")
    seed("nested-tags", b"<sdkServer>a<sdkServer>b</sdkServer>c</sdkServer>\r\n")
    seed("no-closing-tag", b"x <sdkServer>rest of line\r\nnext")
    seed("lone-carriage-return", b"<sdkServer>a\rb</sdkServer>\r\n")
    seed("line-past-255", b"<sdkServer>" + b"h" * 233 + b"</sdkServer>\r\n<sdkServer>never</sdkServer>")
    # The rewrite of a 233-byte host was read back as another host
    # (found-long-host-243 is the input fuzzing found).
    seed("long-host-233", b"<sdkServer>" + b"h" * 233)
    # Windows text streams end the file at a Ctrl-Z; POSIX ones did not.
    seed("ctrl-z", b"<sdkServer>a.test</sdkServer>\r\n\x1a<sdkServer>b.test</sdkServer>\r\n")


def host_string_writer_seeds():
    # Each assignment: its length (2 bytes from the back), the pattern, and
    # for each block it allocates the heap's answer (4 bytes from the back:
    # all ones grants it, zero refuses it).
    grant, refuse = 0xFFFFFFFF, 0

    def assign(seed, length, pattern, *answers):
        seed.number(length, 2).text(pattern)
        for answer in answers:
            seed.number(answer, 4)
        return seed

    seed = Seed()
    assign(seed, 10, b"ab")            # inline
    assign(seed, 100, b"xyz", grant)   # first heap block
    assign(seed, 5000, b"q", grant)    # a big block
    assign(seed, 3, b"r")              # in place, stays on the heap
    assign(seed, 9000, b"\x00s", grant)
    write("host_string_writer", "inline-heap-big-and-back", seed.bytes())

    seed = Seed()
    assign(seed, 40, b"a", grant)
    assign(seed, 4095, b"b", refuse)   # refused: the string stays as it was
    assign(seed, 4095, b"c", grant)
    write("host_string_writer", "refused-then-granted", seed.bytes())


def shot_rules_seeds():
    root = pathlib.Path(__file__).resolve().parent.parent
    fixtures = (root / "tests/shot/message_fixtures.h").read_text()
    full = fixtures.split('kFullShotBody = R"(')[1].split(')";')[0].encode()
    write("shot_rules", "full-shot", full)
    write("shot_rules", "code-page-serial", full.replace(b"SN123", b"LM-\xe9"))
    write("shot_rules", "escaped-serial", full.replace(b"SN123", b"LM-\\u00e9\\u0000"))
    write("shot_rules", "missing-member", full.replace(b'"BayID":"10",\n', b""))
    write("shot_rules", "repeated-and-unknown", full.replace(b'"ShotType"', b'"Extra":1,\n"BayID":"1",\n"ShotType"'))
    write("shot_rules", "not-an-object", b'["ShotType","Shot"]')


if __name__ == "__main__":
    shot_seeds()
    device_info_seeds()
    cipher_seeds()
    configuration_seeds()
    shot_rules_seeds()
    host_string_writer_seeds()
