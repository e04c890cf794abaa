"""The launch monitor's identity, as the shot exports take it and ``GetDeviceInfo`` reads it.

``GetDeviceInfo`` fills ``HLX::DeviceInfo``, whose members are C++ strings
that ctypes cannot make, so :func:`device_info` computes the same records
here: the texts unchanged, and the firmware word split into
Major.Minor.Build (bits 31..24, 23..16 and 15..0) with the revision.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Tuple, Union

_U32_MAX = 0xFFFFFFFF

Text = Union[bytes, str]


def _as_bytes(value: Text) -> bytes:
    # The device's texts are byte strings; a str is taken as UTF-8.
    return value.encode("utf-8") if isinstance(value, str) else bytes(value)


@dataclass(frozen=True, init=False)
class Device:
    """Device data as the host reads it from the launch monitor.

    ``device_type``, ``serial`` and ``hardware`` are byte strings (a ``str``
    is encoded as UTF-8) and may hold zero bytes; ``firmware_word`` and
    ``firmware_revision`` are 32-bit unsigned numbers. Follow-up records are
    only added to a shot whose serial number occurs within theirs, so send a
    shot's records with one ``Device``.
    """

    device_type: bytes
    serial: bytes
    hardware: bytes
    firmware_word: int
    firmware_revision: int

    def __init__(
        self,
        device_type: Text,
        serial: Text,
        hardware: Text,
        firmware_word: int,
        firmware_revision: int,
    ) -> None:
        numbers = (("firmware_word", firmware_word), ("firmware_revision", firmware_revision))
        for name, number in numbers:
            if not 0 <= number <= _U32_MAX:
                raise ValueError(f"{name} must be a 32-bit unsigned number, got {number}")
        object.__setattr__(self, "device_type", _as_bytes(device_type))
        object.__setattr__(self, "serial", _as_bytes(serial))
        object.__setattr__(self, "hardware", _as_bytes(hardware))
        object.__setattr__(self, "firmware_word", int(firmware_word))
        object.__setattr__(self, "firmware_revision", int(firmware_revision))


@dataclass(frozen=True)
class DeviceInfo:
    """``HLX::DeviceInfo``: the three texts, taken unchanged."""

    DeviceType: bytes
    DeviceSerialNumber: bytes
    DeviceHardwareVersion: bytes


@dataclass(frozen=True)
class VersionInfo:
    """``HLX::VersionInfo``: the firmware version Major.Minor.Build.Revision."""

    Major: int
    Minor: int
    Build: int
    Revision: int

    def __str__(self) -> str:
        return f"{self.Major}.{self.Minor}.{self.Build}.{self.Revision}"


def device_info(device: Device) -> Tuple[DeviceInfo, VersionInfo]:
    """The records ``GetDeviceInfo`` makes from ``device``'s data."""
    word = device.firmware_word
    return (
        DeviceInfo(device.device_type, device.serial, device.hardware),
        VersionInfo(word >> 24, (word >> 16) & 0xFF, word & 0xFFFF, device.firmware_revision),
    )
