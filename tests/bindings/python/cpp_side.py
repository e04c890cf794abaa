"""What the C++ side says, for the binding's tests to compare against.

Everything comes from this build or the repository, located by variables
that CTest sets: the record layout printer, host-sim, the C++ cipher test
vectors and the export tables.
"""

from __future__ import annotations

import os
import pathlib
import re
import subprocess
from dataclasses import dataclass, field
from typing import Dict, List, Tuple


def setting(variable: str) -> str:
    value = os.environ.get(variable)
    if not value:
        raise RuntimeError(f"{variable} is not set: run this suite through CTest")
    return value


def source_path(relative: str) -> pathlib.Path:
    return pathlib.Path(setting("HLX_TEST_SOURCE_DIR")) / relative


@dataclass
class Record:
    size: int
    fields: List[Tuple[str, int, str]] = field(default_factory=list)  # name, offset, type


@dataclass
class Layout:
    records: Dict[str, Record]
    constants: Dict[str, bytes]


def record_layout() -> Layout:
    """The records and markers as the C++ compiler lays them out (tests/bindings/record_layout)."""
    text = subprocess.run(
        [setting("HLX_TEST_RECORD_LAYOUT")], check=True, capture_output=True, text=True
    ).stdout
    layout = Layout({}, {})
    for line in text.splitlines():
        kind, *rest = line.split()
        if kind == "record":
            layout.records[rest[0]] = Record(int(rest[1]))
        elif kind == "field":
            layout.records[rest[0]].fields.append((rest[1], int(rest[2]), rest[3]))
        elif kind == "constant":
            layout.constants[rest[0]] = bytes.fromhex(rest[1])
    return layout


def vector_plaintext(length: int) -> bytes:
    """The plaintext of the C++ cipher vectors: byte i is (37 * i + 11) mod 256."""
    return bytes((37 * i + 11) % 256 for i in range(length))


def cipher_vectors(table: str) -> List[Tuple[int, bytes]]:
    """``kEncryptVectors`` or ``kDecryptVectors`` of tests/crypto/cipher_vectors.inc."""
    text = source_path("tests/crypto/cipher_vectors.inc").read_text()
    body = re.search(table + r"\[\] = \{(.*?)\n\};", text, re.S)
    if body is None:
        raise RuntimeError(f"no table {table} in cipher_vectors.inc")
    return [(int(n), bytes.fromhex(h)) for n, h in re.findall(r'\{(\d+), "([0-9a-f]*)"\}', body[1])]


def export_table(file_name: str) -> List[str]:
    """The export names of tests/abi/<file_name>."""
    return source_path(f"tests/abi/{file_name}").read_text().split()


def host_sim(*arguments: str) -> str:
    """host-sim's output for a command, with this build's library."""
    command = [setting("HLX_TEST_HOST_SIM"), "--library", setting("HLX_TEST_LIBRARY"), *arguments]
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=30).stdout


def printable(data: bytes) -> str:
    """A byte string as host-sim prints it: printable ASCII but backslash, else \\xNN."""
    return "".join(
        chr(b) if 0x20 <= b < 0x7F and b != ord("\\") else f"\\x{b:02X}" for b in data
    )
