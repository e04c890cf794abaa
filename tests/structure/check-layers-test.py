#!/usr/bin/env python3
"""check-layers-test.py <check-layers.py>

The layer check run on small trees of its own: each case writes a few files
into an otherwise clean service and says what the check must report, so
that a rule loosened by mistake shows here rather than letting the real tree
drift.
"""
import contextlib
import io
import pathlib
import sys
import tempfile
import types

# A clean tree: each part of the app includes what it may.
CLEAN = {
    "src/base/strings.h": "",
    "tools/tool.cpp": '#include "hlx/api.h"\n',
    "service/store/shot_store.h": "",
    "service/http/http_exchange.h": "",
    "service/app/reads/read_api.h": '#include "shot_store.h"\n#include "http_exchange.h"\n',
    "service/app/intake/shot_intake.h": '#include "shot_store.h"\n',
    "service/app/access/read_access.cpp": '#include "read_api.h"\n#include "shot_intake.h"\n',
    "service/app/program/service_app.cpp":
        '#include "read_access.h"\n#include "read_api.h"\n#include "shot_intake.h"\n',
    "service/app/access/read_access.h": "",
}

# (what is added to the clean tree, what the check must say; None: nothing)
CASES = [
    ({}, None),
    ({"service/app/reads/read_api.cpp": '#include "read_access.h"\n'},
     "service/app/reads/read_api.cpp: includes read_access.h of app/access/, "
     "which is not below app/reads/"),
    ({"service/app/reads/bays.cpp": '#include "shot_intake.h"\n'},
     "includes shot_intake.h of app/intake/, which is not below app/reads/"),
    ({"service/app/intake/log.cpp": '#include "service_app.h"\n',
      "service/app/program/service_app.h": ""},
     "includes service_app.h of app/program/, which is not below app/intake/"),
    ({"service/app/access/users.cpp": '#include "routes.h"\n',
      "service/app/program/routes.h": ""},
     "includes routes.h of app/program/, which is not below app/access/"),
    ({"service/store/queue.cpp": '#include "read_api.h"\n'},
     "includes read_api.h of app/reads/, which is not below store/"),
    ({"service/app/stray.cpp": ""}, "files outside every part: app/stray.cpp"),
    ({"service/app/extra/thing.cpp": ""}, "files outside every part: app/extra/thing.cpp"),
    ({"service/app/intake/read_api.h": ""}, "read_api.h is in both app/reads/ and app/intake/"),
    ({"service/app/program/x.cpp": '#include "base/strings.h"\n'},
     "includes base/strings.h from src/"),
]


def load(path):
    # The checker's file name has a dash, so it is run as a module by hand.
    module = types.ModuleType("check_layers")
    module.__file__ = str(path)
    exec(compile(pathlib.Path(path).read_text(), str(path), "exec"), module.__dict__)
    return module


def run(check, files):
    with tempfile.TemporaryDirectory() as top:
        root = pathlib.Path(top)
        for name, text in {**CLEAN, **files}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            code = check.main(root / "src", root / "tools", root / "service")
        return code, said.getvalue()


def main(script):
    check = load(script)
    failures = 0
    for files, expected in CASES:
        code, said = run(check, files)
        wrong = (code != 0 or "includes" in said or "outside" in said) if expected is None else (
            code != 1 or expected not in said)
        if wrong:
            failures += 1
            print(f"FAIL {sorted(files) or 'clean tree'}: exit {code}, wanted "
                  f"{'0' if expected is None else expected!r}\n{said}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
