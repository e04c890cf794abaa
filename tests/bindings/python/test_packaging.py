"""pip builds the package from bindings/python, offline, and the installed copy works."""

import os
import shutil
import subprocess
import sys
import zipfile

import pytest

import cpp_side


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    # Built from a copy: an in-tree build would leave build/ and *.egg-info
    # in the repository.
    work = tmp_path_factory.mktemp("wheel")
    source = work / "source"
    shutil.copytree(
        cpp_side.source_path("bindings/python"),
        source,
        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"),
    )
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-deps", "--no-build-isolation", "--no-index",
         "--wheel-dir", str(work / "dist"), str(source)],
        check=True, capture_output=True, timeout=120,
    )
    (built,) = (work / "dist").glob("*.whl")
    return built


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
