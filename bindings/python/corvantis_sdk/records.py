"""The six host records, laid out byte for byte as in ``hlx/host_records.h``.

Every measurement is a little-endian single-precision float in the unit the
device reports. The C++ member names are kept, but several suffixes do not
name the unit: speeds ending in ``_MS`` are miles per hour, the putt
distances ``FlightCarryDistance_M`` and ``FlightTotalDistance_M`` are
millimetres and ``Stimp_M`` is feet. The library converts them when it builds
the shot message.

A field holding :data:`NOT_MEASURED` counts as "no value" and is left out of
the message. The constructors fill every field you do not pass with it, so
``BallData(BallSpeed_MS=150.0)`` is a shot with a ball speed only.
"""

from __future__ import annotations

import ctypes
from typing import Any, ClassVar, Dict, List, Tuple

#: The largest finite single-precision float (bit pattern 0x7F7FFFFF): a field
#: holding it has no value.
NOT_MEASURED: float = 3.4028234663852886e38

#: ``PuttDownswingData.Algorithm`` when no algorithm is named.
NO_ALGORITHM: int = 255

_Fields = List[Tuple[str, Any]]


def _floats(*names: str) -> _Fields:
    return [(name, ctypes.c_float) for name in names]


class _HostRecord(ctypes.Structure):
    """Base of the records: keyword or positional values, the rest not measured."""

    # No _fields_ here: ctypes would put a base's fields before a subclass's.
    # No _pack_ either: the C++ records have their natural, padding-free layout.
    _fields_: ClassVar[_Fields]

    def __init__(self, *values: float, **named: float) -> None:
        names = [name for name, _ in self._fields_]
        if len(values) > len(names):
            raise TypeError(
                f"{type(self).__name__} takes at most {len(names)} values, got {len(values)}"
            )
        unknown = sorted(set(named) - set(names))
        if unknown:
            # ctypes would accept a misspelt name as a plain attribute, and the
            # field would silently stay "not measured".
            raise TypeError(f"{type(self).__name__} has no field {', '.join(unknown)}")
        given = dict(zip(names, values))
        clash = sorted(set(given) & set(named))
        if clash:
            raise TypeError(f"{type(self).__name__}: {', '.join(clash)} given twice")
        given.update(named)
        super().__init__(**{**self._defaults(), **given})

    @classmethod
    def _defaults(cls) -> Dict[str, Any]:
        return {name: NOT_MEASURED for name, kind in cls._fields_ if kind is ctypes.c_float}

    def __repr__(self) -> str:
        parts = []
        for name, kind in self._fields_:
            if name == "Padding":
                continue
            value = getattr(self, name)
            shown = "NOT_MEASURED" if kind is ctypes.c_float and value == NOT_MEASURED else value
            parts.append(f"{name}={shown}")
        return f"{type(self).__name__}({', '.join(parts)})"

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return bytes(self) == bytes(other)  # type: ignore[arg-type]

    __hash__ = None  # type: ignore[assignment]  # mutable, like the ctypes base


class BallData(_HostRecord):
    """Opens a full shot (``SendBallData``); 12 bytes.

    ``BallSpeed_MS`` mph, ``Azimuth_DEG`` and ``Elevation_DEG`` degrees.
    """

    _fields_ = _floats("BallSpeed_MS", "Azimuth_DEG", "Elevation_DEG")


class PuttBallLaunch(_HostRecord):
    """Opens a putt (``SendPuttBallLaunch``); 12 bytes, the layout of :class:`BallData`.

    ``BallSpeed_MS`` mph, ``Azimuth_DEG`` and ``Elevation_DEG`` degrees.
    """

    _fields_ = _floats("BallSpeed_MS", "Azimuth_DEG", "Elevation_DEG")


class SpinData(_HostRecord):
    """Spin of a full shot (``SendSpinData``); 8 bytes.

    ``BackSpin_RPM`` and ``SideSpin_RPM`` revolutions per minute.
    """

    _fields_ = _floats("BackSpin_RPM", "SideSpin_RPM")


class ClubData(_HostRecord):
    """Club of a full shot (``SendClubData``); 48 bytes.

    ``ClubSpeed_MS`` and ``ClubSpeedAtImpact_MS`` mph; ``AngleOfAttack_DEG``,
    ``ClubPath_DEG``, ``FaceToTarget_DEG``, ``Lie_DEG``, ``Loft_DEG`` and
    ``FAxis_DEG`` degrees; ``FaceImpactHorizontal_MM`` and
    ``FaceImpactVertical_MM`` millimetres; ``Reserved`` is ignored by the
    library; ``ClosureRate_DEGS`` degrees per second.
    """

    _fields_ = _floats(
        "ClubSpeed_MS",
        "ClubSpeedAtImpact_MS",
        "AngleOfAttack_DEG",
        "ClubPath_DEG",
        "FaceToTarget_DEG",
        "Lie_DEG",
        "Loft_DEG",
        "FaceImpactHorizontal_MM",
        "FaceImpactVertical_MM",
        "FAxis_DEG",
        "Reserved",
        "ClosureRate_DEGS",
    )


class PuttBallData(_HostRecord):
    """Ball of a putt (``SendPuttBallData``); 52 bytes.

    ``BallSpeed_MS`` mph; ``Elevation_DEG``, ``LaunchSpinAxis_DEG`` and
    ``AzimuthDeflection_DEG`` degrees; ``LaunchSpinTotal_RPM`` and
    ``FullRoll_RPM`` revolutions per minute; ``FlightCarryDistance_M``,
    ``SkidDistance_MM`` and ``FlightTotalDistance_M`` millimetres;
    ``IdealBallSpeed_RPM`` as the device reports it; ``DecelerationAfterRoll_MS2``
    metres per second squared; ``Stimp_M`` feet; ``TimeToFullRoll_S`` seconds.
    Its ball speed and elevation replace those of the launch record, so give
    them again.
    """

    _fields_ = _floats(
        "BallSpeed_MS",
        "Elevation_DEG",
        "LaunchSpinTotal_RPM",
        "LaunchSpinAxis_DEG",
        "FlightCarryDistance_M",
        "IdealBallSpeed_RPM",
        "SkidDistance_MM",
        "FullRoll_RPM",
        "FlightTotalDistance_M",
        "AzimuthDeflection_DEG",
        "DecelerationAfterRoll_MS2",
        "Stimp_M",
        "TimeToFullRoll_S",
    )


class PuttDownswingData(_HostRecord):
    """Putter of a putt (``SendPuttDownswingData``); 40 bytes.

    ``ClubSpeed_MS`` mph; ``AngleOfAttack_DEG``, ``ClubPath_DEG``,
    ``FaceToTarget_DEG``, ``Lie_DEG`` and ``Loft_DEG`` degrees;
    ``FaceImpactHorizontal_MM`` and ``FaceImpactVertical_MM`` millimetres;
    ``ClosureRate_DEGS`` degrees per second; ``Algorithm`` a code, or
    :data:`NO_ALGORITHM` (the default). The three bytes of ``Padding`` after it
    belong to the layout: without them the record would be 37 bytes, and the
    library reads 40.
    """

    _fields_ = _floats(
        "ClubSpeed_MS",
        "AngleOfAttack_DEG",
        "ClubPath_DEG",
        "FaceToTarget_DEG",
        "Lie_DEG",
        "Loft_DEG",
        "FaceImpactHorizontal_MM",
        "FaceImpactVertical_MM",
        "ClosureRate_DEGS",
    ) + [("Algorithm", ctypes.c_uint8), ("Padding", ctypes.c_uint8 * 3)]

    @classmethod
    def _defaults(cls) -> Dict[str, Any]:
        return {**super()._defaults(), "Algorithm": NO_ALGORITHM}


#: The records in the order of the header.
HOST_RECORDS = (BallData, PuttBallLaunch, SpinData, ClubData, PuttBallData, PuttDownswingData)
