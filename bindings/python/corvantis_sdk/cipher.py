"""The payload cipher: ``EncryptRMX`` and ``DecryptRMX`` (AES-128-CBC, the library's key).

Both exports take the input length through a pointer and an output capacity
in ``*outLength``; on return ``*outLength`` holds the full result length, also
when only part of it fit. :func:`encrypt` and :func:`decrypt` size the buffer
for you; :func:`encrypt_into` and :func:`decrypt_into` keep the export's rule
for hosts that bring their own buffer.
"""

from __future__ import annotations

import ctypes
from typing import Optional, Union

from .library import Library, _Function, library_or_default

#: Decryption works on whole AES blocks.
BLOCK_SIZE = 16

_MAX_LENGTH = 0xFFFFFFFF  # lengths cross the interface as 32-bit values

_Writable = Union[bytearray, memoryview]


def encrypt(data: bytes, *, library: Optional[Library] = None) -> bytes:
    """Encrypts ``data``; the result is as long as the input."""
    return _transform(library_or_default(library).encrypt_rmx, bytes(data))


def decrypt(data: bytes, *, library: Optional[Library] = None) -> bytes:
    """Decrypts ``data``, whose length must be a multiple of 16 bytes.

    Raises :class:`ValueError` for any other length, where the export would
    return nothing without saying why.
    """
    data = bytes(data)
    _check_blocks(data)
    return _transform(library_or_default(library).decrypt_rmx, data)


def encrypt_into(data: bytes, out: _Writable, *, library: Optional[Library] = None) -> int:
    """Encrypts ``data`` into ``out``; returns the full result length.

    At most ``len(out)`` bytes are written; a return value above ``len(out)``
    means the result was cut.
    """
    return _call(library_or_default(library).encrypt_rmx, bytes(data), out)


def decrypt_into(data: bytes, out: _Writable, *, library: Optional[Library] = None) -> int:
    """Decrypts ``data`` (a multiple of 16 bytes) into ``out``, like :func:`encrypt_into`."""
    data = bytes(data)
    _check_blocks(data)
    return _call(library_or_default(library).decrypt_rmx, data, out)


def _check_blocks(data: bytes) -> None:
    if len(data) % BLOCK_SIZE != 0:
        raise ValueError(
            f"decrypt needs a multiple of {BLOCK_SIZE} bytes, got {len(data)}"
            f" ({len(data) % BLOCK_SIZE} past the last whole block)"
        )


def _transform(function: _Function, data: bytes) -> bytes:
    out = bytearray(len(data))
    length = _call(function, data, out)
    if length > len(out):  # the library reported more than the buffer held
        out = bytearray(length)
        length = _call(function, data, out)
    return bytes(out[:length])


def _call(function: _Function, data: bytes, out: _Writable) -> int:
    view = memoryview(out).cast("B")
    if view.readonly:
        raise TypeError("the output buffer must be writable")
    capacity = len(view)
    if max(len(data), capacity) > _MAX_LENGTH:
        raise ValueError("the exports take lengths of up to 4 GiB - 1")
    in_length = ctypes.c_uint32(len(data))
    out_length = ctypes.c_uint32(capacity)
    # from_buffer pins the caller's memory for the call; an empty buffer has
    # no address, and with a length of 0 the library reads none.
    target = (ctypes.c_char * capacity).from_buffer(view) if capacity else None
    function(data if data else None, ctypes.byref(in_length), target, ctypes.byref(out_length))
    return out_length.value
