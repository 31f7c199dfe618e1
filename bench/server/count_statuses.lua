-- Counts answers whose status is outside 2xx (wrk itself only counts those
-- outside 2xx and 3xx) and prints the sum of all threads at the end.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init()
  outside_2xx = 0
end

function response(status)
  if status < 200 or status > 299 then
    outside_2xx = outside_2xx + 1
  end
end

function done()
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("outside_2xx")
  end
  io.write(string.format("answers outside 2xx: %d\n", total))
end
