local t = { x = 1 }
t.x++ = 5