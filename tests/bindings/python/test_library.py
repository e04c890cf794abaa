"""Where the library is looked for, and what an error names."""

import os
import subprocess
import sys

import pytest

from corvantis_sdk import LIBRARY_VARIABLE, Library, LibraryNotFoundError, encrypt

import cpp_side


def python(code, **environment):
    env = {k: v for k, v in os.environ.items() if k not in (LIBRARY_VARIABLE, "LD_LIBRARY_PATH")}
    env.update(environment)
    return subprocess.run(
        [sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=30
    )


def test_the_variable_names_the_library(monkeypatch):
    monkeypatch.setenv(LIBRARY_VARIABLE, cpp_side.setting("HLX_TEST_LIBRARY"))
    assert Library().path == cpp_side.setting("HLX_TEST_LIBRARY")


def test_a_missing_file_is_named_with_the_variable(monkeypatch, tmp_path):
    missing = str(tmp_path / "libCorvantisSDK.so")
    monkeypatch.setenv(LIBRARY_VARIABLE, missing)
    with pytest.raises(LibraryNotFoundError) as error:
        Library()
    assert missing in str(error.value) and LIBRARY_VARIABLE in str(error.value)


def test_a_given_path_wins_over_the_variable(monkeypatch, tmp_path):
    monkeypatch.setenv(LIBRARY_VARIABLE, str(tmp_path / "nothing.so"))
    library = Library(cpp_side.setting("HLX_TEST_LIBRARY"))
    assert len(encrypt(b"0123456789abcdef", library=library)) == 16


def test_a_library_without_the_exports_is_refused():
    with pytest.raises(LibraryNotFoundError, match="does not export EncryptRMX"):
        Library("libm.so.6")


def test_without_the_variable_the_loader_search_finds_it():
    folder = os.path.dirname(cpp_side.setting("HLX_TEST_LIBRARY"))
    found = python(
        "import corvantis_sdk; print(corvantis_sdk.default_library().path)",
        LD_LIBRARY_PATH=folder,
    )
    assert (found.returncode, found.stdout.strip()) == (0, "libCorvantisSDK.so"), found.stderr


def test_without_the_variable_an_error_says_what_was_searched(tmp_path):
    failed = python(
        "import corvantis_sdk; corvantis_sdk.encrypt(b'x')", LD_LIBRARY_PATH=str(tmp_path)
    )
    assert failed.returncode != 0
    assert "'libCorvantisSDK.so' in the platform's library search" in failed.stderr
    assert f"{LIBRARY_VARIABLE} is not set" in failed.stderr
