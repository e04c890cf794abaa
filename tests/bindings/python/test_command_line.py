"""python -m corvantis_sdk: encrypt and decrypt of hex text."""

import subprocess
import sys

import cpp_side


def run(*arguments):
    return subprocess.run(
        [sys.executable, "-m", "corvantis_sdk", *arguments],
        capture_output=True,
        text=True,
        timeout=30,
    )


def test_help_offers_encrypt_and_decrypt():
    result = run("--help")
    assert result.returncode == 0
    assert "encrypt" in result.stdout and "decrypt" in result.stdout


def test_encrypt_and_decrypt_print_the_cpp_vectors():
    for command, table in (("encrypt", "kEncryptVectors"), ("decrypt", "kDecryptVectors")):
        length, expected = cpp_side.cipher_vectors(table)[-1]
        result = run(command, cpp_side.vector_plaintext(length).hex())
        assert (result.returncode, result.stdout) == (0, expected.hex() + "\n"), result.stderr


def test_a_partial_block_is_an_error_not_an_empty_line():
    result = run("decrypt", "00" * 17)
    assert result.returncode == 1 and result.stdout == ""
    assert "multiple of 16 bytes, got 17" in result.stderr


def test_text_that_is_not_hex_is_a_usage_error():
    result = run("encrypt", "0g")
    assert result.returncode == 2 and "not hex text" in result.stderr
