"""tests/bindings/shot-values.txt: the device and the records of a shot."""

from __future__ import annotations

from typing import Dict, List, Tuple


def read(path: str, shot: str) -> Tuple[Dict[str, str], List[Tuple[str, Dict[str, str]]]]:
    """The device's values, and the shot's records (in file order) with their fields' values."""
    device: Dict[str, str] = {}
    records: Dict[str, Dict[str, str]] = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "device":
                device[words[1]] = words[2]
            elif words[0] == shot:
                records.setdefault(words[1], {})[words[2]] = words[3]
    return device, list(records.items())
