local r = regexp("a{9999999999}")
