"""send_shot.py <full-shot|putt> <values-file> <seconds>

Sends a shot's records from the values file through the Python binding, then
stays the given seconds so that the library's upload worker can post it.
"""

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


def main(shot: str, values: str, seconds: str) -> None:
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
    time.sleep(float(seconds))


if __name__ == "__main__":
    main(*sys.argv[1:])
