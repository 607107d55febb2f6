local r = regexp("abcdefghijklmnopqrstuvwxyz0123\\")
local c = regexp("[abcdefghijklmnopqrstuvwxyz0123\\")
