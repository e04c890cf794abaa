"""send_shot.py <full-shot|putt> <values-file> <seconds>

Sends a shot's records from the values file through the Python binding, then
stays until the library's upload worker has written its line to the upload
log that CORVANTIS_SDK_LOG names, at most the given seconds.
"""

import os
import sys
import time

import corvantis_sdk

import shot_values

SENDERS = {
    "BallData": (corvantis_sdk.BallData, corvantis_sdk.send_ball),
    "PuttBallLaunch": (corvantis_sdk.PuttBallLaunch, corvantis_sdk.send_putt_launch),
    "SpinData": (corvantis_sdk.SpinData, corvantis_sdk.send_spin),
    "ClubData": (corvantis_sdk.ClubData, corvantis_sdk.send_club),
    "PuttBallData": (corvantis_sdk.PuttBallData, corvantis_sdk.send_putt_ball),
    "PuttDownswingData": (corvantis_sdk.PuttDownswingData, corvantis_sdk.send_putt_downswing),
}


def wait_for_upload(log: str, seconds: float) -> bool:
    """True once the log holds a whole line, False after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(log, "rb") as f:
                if b"\n" in f.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return False


def main(shot: str, values: str, seconds: str) -> int:
    log = os.environ.get("CORVANTIS_SDK_LOG", "")
    if not log:
        print("CORVANTIS_SDK_LOG must name the upload log to wait for", flush=True)
        return 2
    device_values, records = shot_values.read(values, shot)
    device = corvantis_sdk.Device(
        device_values["Type"],
        device_values["Serial"],
        device_values["Hardware"],
        int(device_values["Firmware"], 0),
        int(device_values["Revision"], 0),
    )
    for name, fields in records:
        record_type, send = SENDERS[name]
        record = record_type(
            **{k: int(v) if k == "Algorithm" else float(v) for k, v in fields.items()}
        )
        send(record, device)
        print(f"sent {record!r}", flush=True)
    if not wait_for_upload(log, float(seconds)):
        print(f"no upload worker wrote to {log} within {seconds} s", flush=True)
        return 1
    with open(log, encoding="ascii") as f:
        print(f"upload: {f.read().strip()}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
