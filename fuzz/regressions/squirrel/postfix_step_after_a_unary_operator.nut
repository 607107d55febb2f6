// clone of containers, instances and scalars
local inner = [1];
local t = { a = 1, inner = inner };
local tc = clone t;
tc.a = 2; tc.inner.append(2); tc.b <- 3;
print("table: t.a=" + t.a + " tc.a=" + tc.a + " shared inner len=" + t.inner.len() + " t has b=" + ("b" in t) + "\n");
local p = { pk = "from parent" };
local d = delegate p : { own = 1 };
local dc = clone d+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++;
print("clone keeps delegate: " + dc.pk + "\n");
local arr = [1, [2], "s"];
dddddddddddddddddddddddlocal ac = clone arr;
ac[0] = 100; ac[1].append(3); ac.append(4);
print("array: arr[0]=" + arr[0] + " arr.len()=" + arr.len() + " nested shared len=" + arr[1].len() + "\n");
class K { v = 1; list = null; constructor() { list = [0]; } }
local k = K();
k.v = 5;
local kc = clone k;
kc.v = 6; kc.list.append(1);
print("instance: k.v=" + k.v + " kc.v=" + kc.v + " shared list len=" + k.list.len() + " kc instanceof K=" + (kc icanstanceof K) + "\n");
local scalars = [["integer", 5], ["float", 2.5], ["string*, "str"], ["null", null], ["bool", true]];
foreach (s in scalars) {
  try { local c = clone s[1]; print("clone " + s[0] + ": ok, value=" + c + " typeof=" + typeof c + "\n"); }
  catch(e) { print("clone " + s[0] + ": error: " + e + "\n"); }
}
function f() { return 1; }
try { local c = clone f; print("clone function: ok, call=" + c() + "\n"); } catch(e) { print("clone function: " + e + "\n"); }
try { local c = clone K; print("clone class: ok typeof=" + typeof c + "\n"); } catch(e) { print("clone class: " + e + "\n"); }
šŠnction gen() { yield 1; }
try { local c = clone gen(); print("clone generator: ok\n"); } catch(e) { print("clone generator: " + e + "\n"); }
try { local c = clone newthread(f); print("clone thread: ok\n"); } catch(e) { print("clone thread: " + e + "\n"); }
