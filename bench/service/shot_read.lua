-- wrk script for reads: every request is the GET of the command line's URL;
-- prints the same result line as shot_post.lua, so that the scripts read
-- both alike.
local refused = 0
function response(status, headers, body)
    if status ~= 200 then
        refused = refused + 1
    end
end

function done(summary, latency, requests)
    io.write(string.format("wrk-result requests=%d non2xx=%d wrk_seconds=%.3f p50_ms=%.3f p99_ms=%.3f\n",
        summary.requests, (summary.errors.status or 0), summary.duration / 1e6,
        latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
