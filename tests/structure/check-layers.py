#!/usr/bin/env python3
"""check-layers.py <src-dir> <tools-dir> <service-dir>

Fails on any include that breaks the library's layering:
- a folder of src/ includes only from itself and from the layers below it
  (base <- core <- crypto, config, net <- device <- shot <- api);
- a platform seam (a header of a folder that one of the folder's backend
  files includes: *_win, *_posix, *_bcrypt, *_openssl, *_wininet, *_curl)
  is included only inside that folder;
- the tools use the public headers (hlx/...) and their own, never src/;
- the service includes nothing of src/, and its parts point down only
  (rules, flight <- store, http <- app; page <- app): a header is found by
  its path in the part that holds it, and no two parts hold one name;
- the app's parts, one folder each, point down only too: reads, intake <-
  access <- program; every source file of the service is in a part;
- the store's engines (store/sqlite/, store/postgres/) include what both
  share and their own files, never each other; only the factory names both.
"""
import pathlib
import re
import sys

LAYERS = {"base": 0, "core": 1, "crypto": 2, "config": 2, "net": 2, "device": 3, "shot": 4, "api": 5}
BACKEND = re.compile(r"_(win|posix|bcrypt|openssl|wininet|curl)\.cpp$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCES = ("*.h", "*.cpp", "*.inc")
# What each part of the service may include besides itself.
STORE_FACTORY = "store_factory.cpp"
BELOW_APP = {"rules", "flight", "store", "http"}
SERVICE_PARTS = {"rules": set(), "flight": set(), "store": {"rules", "flight"}, "http": {"rules"},
                 "page": set(),
                 # What the service answers: the read API, the intake (the
                 # post of a shot), who may read, and the program.
                 "app/reads": BELOW_APP, "app/intake": BELOW_APP,
                 "app/access": BELOW_APP | {"app/intake", "app/reads"},
                 "app/program": BELOW_APP | {"page", "app/reads", "app/intake", "app/access"}}


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def files(root):
    for pattern in SOURCES:
        yield from sorted(root.rglob(pattern))


def check_service(service, errors):
    held = {path for part in SERVICE_PARTS for path in files(service / part)}
    outside = sorted(path.relative_to(service).as_posix() for path in files(service)
                     if path not in held)
    if outside:
        errors.append(f"{service}: files outside every part: {', '.join(outside)}")
    # A header is named by its path under its part: "shot_store.h",
    # "sqlite/handles.h", "read_api.h".
    owner = {}
    for part in SERVICE_PARTS:
        for path in files(service / part):
            name = path.relative_to(service / part).as_posix()
            if owner.get(name, part) != part:
                errors.append(f"{service}: {name} is in both {owner[name]}/ and {part}/")
            owner[name] = part
    for part, below in SERVICE_PARTS.items():
        for path in files(service / part):
            inner = path.relative_to(service / part).parts
            engine = inner[0] if part == "store" and len(inner) > 1 else None
            for name in includes(path):
                where = f"{path.relative_to(service.parent)}: includes {name}"
                if name.split("/", 1)[0] in LAYERS:
                    errors.append(f"{where} from src/; the service speaks to the library over HTTP")
                    continue
                holder = owner.get(name)
                if holder and holder != part and holder not in below:
                    errors.append(f"{where} of {holder}/, which is not below {part}/")
                # Each engine of the store stands alone on what both share;
                # only the factory knows the engines.
                wanted = name.split("/", 1)[0] if holder == "store" and "/" in name else None
                if wanted and wanted != engine and path.name != STORE_FACTORY:
                    errors.append(f"{where}: another engine's backend, outside the factory")


def main(src, tools, service):
    errors = []
    unknown = sorted(p.name for p in src.iterdir() if p.is_dir() and p.name not in LAYERS)
    if unknown:
        errors.append(f"{src}: folders without a layer: {', '.join(unknown)}")

    seams = {}
    for folder in LAYERS:
        for path in files(src / folder):
            if BACKEND.search(path.name):
                for name in includes(path):
                    if name.startswith(folder + "/"):
                        seams[name] = folder

    for folder, layer in LAYERS.items():
        for path in files(src / folder):
            for name in includes(path):
                top = name.split("/", 1)[0]
                if top not in LAYERS:
                    continue  # public headers (hlx/...), generated settings
                where = f"{path.relative_to(src.parent)}: includes {name}"
                if top != folder and LAYERS[top] >= layer:
                    errors.append(f"{where}, which is not below {folder}/")
                if name in seams and seams[name] != folder:
                    errors.append(f"{where}, the platform seam of {seams[name]}/")

    for path in files(tools):
        for name in includes(path):
            if name.split("/", 1)[0] in LAYERS:
                errors.append(f"{path.relative_to(tools.parent)}: includes {name} from src/; "
                              "tools use the public headers")

    check_service(service, errors)

    for error in errors:
        print(error)
    print(f"{len(seams)} platform seams: {', '.join(sorted(seams))}")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*(pathlib.Path(arg) for arg in sys.argv[1:])))
