"""The export names written in the binding against the libraries' export tables."""

import pytest

from corvantis_sdk.library import EXPORT_NAMES

import cpp_side


@pytest.mark.parametrize(
    "platform, table",
    [("windows", "expected-exports-win.txt"), ("linux", "expected-exports-linux.txt")],
)
def test_names_are_in_the_export_table(platform, table):
    expected = set(cpp_side.export_table(table))
    names = set(EXPORT_NAMES[platform].values())
    assert names <= expected
    # GetDeviceInfo fills C++ strings: the one export a binding cannot call.
    assert [name for name in expected - names if "GetDeviceInfo" not in name] == []
    assert len(expected - names) == 1
