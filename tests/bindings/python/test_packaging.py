"""The wheel pip built from bindings/python, offline: its contents, and installed copies that work."""

import os
import pathlib
import subprocess
import sys
import zipfile

import pytest

import cpp_side


@pytest.fixture(scope="module")
def wheel():
    # The build's wheel (target corvantis_sdk_wheel), the one the packages ship.
    return pathlib.Path(cpp_side.setting("HLX_TEST_WHEEL"))


def test_the_wheel_is_pure_python_and_typed(wheel):
    names = zipfile.ZipFile(wheel).namelist()
    package = sorted(n for n in names if n.startswith("corvantis_sdk/"))
    assert "corvantis_sdk/py.typed" in package
    assert [n for n in package if not n.endswith((".py", "py.typed"))] == []
    assert wheel.name.endswith("-py3-none-any.whl")


def test_the_version_is_the_project_version(wheel):
    assert wheel.name.startswith(f"corvantis_sdk-{cpp_side.setting('HLX_TEST_PROJECT_VERSION')}-")


def test_the_installed_package_runs(wheel, tmp_path):
    target = tmp_path / "site"
    subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-deps", "--no-index", "--target", str(target),
         str(wheel)],
        check=True, capture_output=True, timeout=120,
    )
    env = dict(os.environ, PYTHONPATH=str(target))
    result = subprocess.run(
        [sys.executable, "-m", "corvantis_sdk", "encrypt", "00" * 16],
        env=env, capture_output=True, text=True, cwd=tmp_path, timeout=30,
    )
    assert result.returncode == 0, result.stderr
    assert len(result.stdout.strip()) == 32
    where = subprocess.run(
        [sys.executable, "-c", "import corvantis_sdk; print(corvantis_sdk.__file__)"],
        env=env, capture_output=True, text=True, cwd=tmp_path, timeout=30,
    )
    assert where.stdout.startswith(str(target))


def test_the_wheel_installs_offline_into_a_fresh_venv_and_encrypts_the_known_block(wheel, tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, capture_output=True,
                   timeout=120)
    python = str(venv / "bin" / "python")
    # Without PYTHONPATH, which names the sources: only the venv's copy may answer.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    subprocess.run([python, "-m", "pip", "install", "--no-index", str(wheel)], env=env,
                   check=True, capture_output=True, timeout=120)
    expected = dict(cpp_side.cipher_vectors("kEncryptVectors"))[16]
    result = subprocess.run(
        [python, "-m", "corvantis_sdk", "encrypt", cpp_side.vector_plaintext(16).hex()],
        env=env, capture_output=True, text=True, cwd=tmp_path, timeout=30,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == expected.hex()
    where = subprocess.run(
        [python, "-c", "import corvantis_sdk; print(corvantis_sdk.__file__)"],
        env=env, capture_output=True, text=True, cwd=tmp_path, timeout=30,
    )
    assert where.stdout.startswith(str(venv))
