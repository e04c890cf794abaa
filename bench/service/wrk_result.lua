-- wrk script: prints one result line that the benchmark scripts read (the
-- requests, those answered 400 or above, the seconds, p50
-- and p99). Alone it measures GETs of the command line's URL; shot_post.lua
-- takes it in for its posts. With WRK_PAUSE_MS each connection waits that
-- long between an answer and its next request (wrk's latency leaves the
-- pause out): a page polls, it does not hammer.
local pause = tonumber(os.getenv("WRK_PAUSE_MS") or "")
if pause then
    function delay()
        return pause
    end
end

function done(summary, latency, requests)
    io.write(string.format("wrk-result requests=%d non2xx=%d wrk_seconds=%.3f p50_ms=%.3f p99_ms=%.3f\n",
        summary.requests, (summary.errors.status or 0), summary.duration / 1e6,
        latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
