"""The records' layouts and markers against the C++ compiler's, and their constructors."""

import ctypes
import struct

import pytest

from corvantis_sdk import NO_ALGORITHM, NOT_MEASURED, ClubData, PuttDownswingData
from corvantis_sdk.records import HOST_RECORDS

import cpp_side

LAYOUT = cpp_side.record_layout()
TYPE_NAMES = {ctypes.c_float: "float", ctypes.c_uint8: "uint8"}


def type_name(kind) -> str:
    if issubclass(kind, ctypes.Array):
        return f"{TYPE_NAMES[kind._type_]}[{kind._length_}]"
    return TYPE_NAMES[kind]


def test_the_binding_has_every_cpp_record():
    assert sorted(r.__name__ for r in HOST_RECORDS) == sorted(LAYOUT.records)


@pytest.mark.parametrize("record", HOST_RECORDS, ids=lambda r: r.__name__)
def test_size_and_members_match_cpp(record):
    cpp = LAYOUT.records[record.__name__]
    members = [
        (name, getattr(record, name).offset, type_name(kind)) for name, kind in record._fields_
    ]
    assert (ctypes.sizeof(record), members) == (cpp.size, cpp.fields)


def test_markers_match_cpp():
    assert struct.pack("<f", NOT_MEASURED) == LAYOUT.constants["kNotMeasured"]
    assert bytes([NO_ALGORITHM]) == LAYOUT.constants["kNoAlgorithm"]


@pytest.mark.parametrize("record", HOST_RECORDS, ids=lambda r: r.__name__)
def test_fields_not_given_are_not_measured(record):
    values = {name: getattr(record(), name) for name, _ in record._fields_}
    expected = {name: NOT_MEASURED for name, kind in record._fields_ if kind is ctypes.c_float}
    if record is PuttDownswingData:
        expected.update(Algorithm=NO_ALGORITHM)
        assert bytes(values.pop("Padding")) == b"\0\0\0"
    assert values == expected


def test_values_given_by_position_and_name_land_in_their_fields():
    club = ClubData(100.0, 90.0, ClosureRate_DEGS=-5.0)
    assert (club.ClubSpeed_MS, club.ClubSpeedAtImpact_MS, club.ClosureRate_DEGS) == (
        100.0,
        90.0,
        -5.0,
    )
    assert club.Loft_DEG == NOT_MEASURED
    assert PuttDownswingData(Algorithm=3).Algorithm == 3


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: ClubData(ClubSpeed=100.0), "no field ClubSpeed"),
        (lambda: ClubData(*[1.0] * 13), "at most 12 values"),
        (lambda: ClubData(100.0, ClubSpeed_MS=90.0), "ClubSpeed_MS given twice"),
    ],
    ids=["misspelt", "too many", "twice"],
)
def test_wrong_arguments_are_refused(make, message):
    with pytest.raises(TypeError, match=message):
        make()
