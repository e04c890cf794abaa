"""The six shot exports: a record and the device that measured it.

:func:`send_ball` and :func:`send_putt_launch` open a shot; the library posts
it from a background thread of this process 10 s (putt: 15 s) later, so the
process must still be running then. The follow-up calls add their record to
the open shot when its serial number occurs within theirs. Every call returns
at once.
"""

from __future__ import annotations

import ctypes
from typing import Optional

from .device import Device
from .library import Library, _Function, library_or_default
from .records import (
    BallData,
    ClubData,
    PuttBallData,
    PuttBallLaunch,
    PuttDownswingData,
    SpinData,
)

_U32_MAX = 0xFFFFFFFF


def send_ball(record: BallData, device: Device, *, library: Optional[Library] = None) -> None:
    """``SendBallData``: opens a full shot, posted 10 s later."""
    _send(library_or_default(library).send_ball_data, record, device)


def send_putt_launch(
    record: PuttBallLaunch, device: Device, *, library: Optional[Library] = None
) -> None:
    """``SendPuttBallLaunch``: opens a putt, posted 15 s later."""
    _send(library_or_default(library).send_putt_ball_launch, record, device)


def send_spin(record: SpinData, device: Device, *, library: Optional[Library] = None) -> None:
    """``SendSpinData``: adds spin to the open full shot."""
    _send(library_or_default(library).send_spin_data, record, device)


def send_club(record: ClubData, device: Device, *, library: Optional[Library] = None) -> None:
    """``SendClubData``: adds club data to the open full shot."""
    _send(library_or_default(library).send_club_data, record, device)


def send_putt_ball(
    record: PuttBallData, device: Device, *, library: Optional[Library] = None
) -> None:
    """``SendPuttBallData``: adds the ball's roll to the open putt."""
    _send(library_or_default(library).send_putt_ball_data, record, device)


def send_putt_downswing(
    record: PuttDownswingData, device: Device, *, library: Optional[Library] = None
) -> None:
    """``SendPuttDownswingData``: adds the putter's downswing to the open putt."""
    _send(library_or_default(library).send_putt_downswing_data, record, device)


def _send(function: _Function, record: ctypes.Structure, device: Device) -> None:
    kind = function.argtypes[0]._type_
    if type(record) is not kind:
        raise TypeError(f"expected {kind.__name__}, got {type(record).__name__}")
    texts = (device.device_type, device.serial, device.hardware)
    if any(len(text) > _U32_MAX for text in texts):
        raise ValueError("device texts cross the interface with 32-bit lengths")
    arguments = []
    for text in texts:
        arguments += [text, len(text)]
    function(ctypes.byref(record), *arguments, device.firmware_word, device.firmware_revision)
