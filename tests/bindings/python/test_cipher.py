"""encrypt and decrypt against the C++ test vectors; the length rules."""

import pytest

from corvantis_sdk import decrypt, decrypt_into, encrypt, encrypt_into

import cpp_side

ENCRYPT = cpp_side.cipher_vectors("kEncryptVectors")
DECRYPT = cpp_side.cipher_vectors("kDecryptVectors")
plaintext = cpp_side.vector_plaintext


@pytest.mark.parametrize("length, expected", ENCRYPT, ids=[str(n) for n, _ in ENCRYPT])
def test_encrypt_matches_cpp_vectors(length, expected):
    assert encrypt(plaintext(length)) == expected


@pytest.mark.parametrize("length, expected", DECRYPT, ids=[str(n) for n, _ in DECRYPT])
def test_decrypt_matches_cpp_vectors(length, expected):
    assert decrypt(plaintext(length)) == expected


def test_decrypt_of_nothing_is_nothing():
    assert decrypt(b"") == b""


@pytest.mark.parametrize("length", [1, 15, 17, 100])
@pytest.mark.parametrize("function", [decrypt, lambda data: decrypt_into(data, bytearray(128))])
def test_decrypt_refuses_a_partial_block(function, length):
    with pytest.raises(ValueError, match=f"multiple of 16 bytes, got {length}"):
        function(plaintext(length))


# The caller's buffer: a result cut to its capacity, the full length returned,
# and nothing written past it (the view ends before the buffer does).
@pytest.mark.parametrize("capacity", [0, 5, 16, 31, 32, 40])
@pytest.mark.parametrize(
    "function, vectors",
    [(encrypt_into, ENCRYPT), (decrypt_into, DECRYPT)],
    ids=["encrypt", "decrypt"],
)
def test_into_keeps_to_the_capacity_and_reports_the_full_length(function, vectors, capacity):
    expected = dict(vectors)[32]
    buffer = bytearray(b"\xaa" * 48)
    assert function(plaintext(32), memoryview(buffer)[:capacity]) == 32
    copied = min(capacity, 32)
    assert buffer[:copied] == expected[:copied]
    assert buffer[copied:] == b"\xaa" * (48 - copied)


def test_into_needs_a_writable_buffer():
    with pytest.raises(TypeError):
        encrypt_into(b"abc", bytes(3))
