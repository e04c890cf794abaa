"""device_info against the records GetDeviceInfo makes, as host-sim prints them."""

import re

import pytest

from corvantis_sdk import Device, device_info

import cpp_side

# type, serial, hardware, firmware word, revision
DEVICES = [
    ("LM-2", "LM2-000123", "HW-B", 0x01020304, 7),
    ("LM-3", "LM3-004711", "HW-C2", 0xA1B2C3D4, 12),  # top bit set: no sign in the split
    ("", "", "", 0, 0),
    ("Ü-Serie", "S\\N 1", "rev \"B\"", 0xFFFFFFFF, 0xFFFFFFFF),
]


def host_sim_records(type_, serial, hardware, word, revision):
    out = cpp_side.host_sim(
        "device-info", "--type", type_, "--serial", serial, "--hardware", hardware,
        "--firmware", hex(word), "--revision", str(revision),
    )
    texts = dict(re.findall(r'^\s+(Device\w+)\s+"(.*)"$', out, re.M))
    version = re.search(r"Major (\d+)\s+Minor (\d+)\s+Build (\d+)\s+Revision (\d+)", out)
    return texts, tuple(int(part) for part in version.groups())


@pytest.mark.parametrize("data", DEVICES, ids=lambda d: f"{d[3]:#010x}")
def test_device_info_matches_get_device_info(data):
    info, version = device_info(Device(*data))
    texts, numbers = host_sim_records(*data)
    assert {
        "DeviceType": cpp_side.printable(info.DeviceType),
        "DeviceSerialNumber": cpp_side.printable(info.DeviceSerialNumber),
        "DeviceHardwareVersion": cpp_side.printable(info.DeviceHardwareVersion),
    } == texts
    assert (version.Major, version.Minor, version.Build, version.Revision) == numbers
    assert str(version) == ".".join(str(n) for n in numbers)


@pytest.mark.parametrize("word, revision", [(-1, 0), (1 << 32, 0), (0, 1 << 32)])
def test_numbers_beyond_32_bits_are_refused(word, revision):
    with pytest.raises(ValueError, match="32-bit"):
        Device("LM-2", "1", "HW", word, revision)


def test_texts_are_bytes_and_str_is_utf8():
    device = Device("Ü", b"\x00\xff", bytearray(b"hw"), 1, 2)
    assert (device.device_type, device.serial, device.hardware) == (b"\xc3\x9c", b"\x00\xff", b"hw")
