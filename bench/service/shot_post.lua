-- wrk script: every request posts a different shot in the library's exact
-- text form (one member a line), with its own device serial and values, so
-- that no post is a repeat of another and the store writes every one.
-- Each wrk thread numbers its own requests; the thread id keeps the serials
-- of two threads apart, and HLX_BENCH_SERIAL those of two wrk processes
-- posting to one database at once.

local serial_prefix = os.getenv("HLX_BENCH_SERIAL") or "BENCH"

local counter = 0
local thread_id = 0
local next_thread = 0

function setup(thread)
    thread:set("thread_id", next_thread)
    next_thread = next_thread + 1
end

local function member(key, value)
    return string.format('"%s":"%s"', key, value)
end

local function real(key, value)
    return member(key, string.format("%f", value))
end

function request()
    counter = counter + 1
    local n = counter
    local ball = 40 + (n % 4000) / 100
    local club = 30 + (n % 1700) / 100
    local body = "{" .. table.concat({
        member("SDKValidationToken", ""),
        member("SessionGuid", ""),
        member("Company", "Corvantis Zizere"),
        member("Facility", "Corvantis Range"),
        member("BayID", "10"),
        member("DeviceType", "LM-2"),
        member("DeviceSerialNumber", string.format("%s-%d-%d", serial_prefix, thread_id, n % 20)),
        member("DeviceFirmwareVersion", "1.2.3.4"),
        member("DeviceHardwareVersion", "HW-B"),
        member("CallerApplication", "SDK"),
        real("BallSpeed_MS", ball),
        real("Azimuth_DEG", (n % 600) / 100 - 3),
        real("Elevation_DEG", 8 + (n % 900) / 100),
        real("BackSpin_RPM", 2000 + n % 3000),
        real("SideSpin_RPM", (n % 1000) - 500),
        real("ClubSpeed_MS", club),
        real("Efficiency", ball / club),
        member("ShotType", "Shot"),
    }, ",\n") .. "}"
    return wrk.format("POST", "/api/shot/sdkshot", {["Content-Type"] = "application/json"}, body)
end

-- The result line; run from the repository's root, as the scripts do.
-- wrk counts an answer of 400 or above among its errors: the table
-- shows stored shots only.
dofile("bench/service/wrk_result.lua")
