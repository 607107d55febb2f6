local t = { x = 1 }
local b = ++t.x++