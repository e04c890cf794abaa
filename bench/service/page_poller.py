#!/usr/bin/env python3
"""Polls a shot-service the way open pages do: each poller, once a second,
reads what the overview shows (the bays since midnight, the refusals) and
what a bay's view shows (its newest session, its sessions, the latest
session's figures and shots), each read whole: no poller sends If-None-Match.
Runs until killed.

    page_poller.py http://127.0.0.1:PORT POLLERS
"""
import datetime
import json
import sys
import threading
import time
import urllib.parse
import urllib.request


def get(base, path, query):
    url = base + path + ("?" + urllib.parse.urlencode(query) if query else "")
    with urllib.request.urlopen(url, timeout=30) as answer:
        return answer.read()


def first_ms(session):
    return int(datetime.datetime.fromisoformat(session["first"]).timestamp() * 1000)


def poll(base, bay):
    while True:
        started = time.monotonic()
        now_ms = int(time.time() * 1000)
        midnight = now_ms - now_ms % 86_400_000
        get(base, "/api/bays", {"since": midnight})
        get(base, "/api/rejections", {"limit": 20})
        get(base, "/api/sessions", {"bay": bay, "limit": 1})
        sessions = json.loads(get(base, "/api/sessions", {"bay": bay, "limit": 50}))
        if sessions["sessions"]:
            span = {"bay": bay, "since": first_ms(sessions["sessions"][0])}
            get(base, "/api/bays", span)
            get(base, "/api/shots", dict(span, repeats=1, limit=1000))
        time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))


def main():
    base, count = sys.argv[1], int(sys.argv[2])
    for n in range(count):
        threading.Thread(target=poll, args=(base, "Bay %02d" % (n + 1)), daemon=True).start()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
