# Godot's end of the RPC bench, as a SceneTree script run by godot3-server at both ends:
# the node RpcBench (rpc_node.gd) under the root, a NetworkedMultiplayerENet server on
# RPC_PORT for one client or a client of RPC_HOST:RPC_PORT. The tree does not poll the
# multiplayer API (multiplayer_poll off): in its first idle step each end calls
# multiplayer.poll() back to back, without frames. The client times RPC_ROUND_TRIPS round
# trips (rpc_id "ping" of an int and a Vector3, answered by "pong") after RPC_WARM_UP
# untimed ones, then RPC_ONE_WAY "count" calls with at most two acknowledgement windows in
# flight, and prints the figures as RPCRoundTrip does; the server prints "ready"
# once it listens and polls until its client has come and gone.
extends SceneTree

const ACK_EVERY = 500
const BURST = 100

var node = null
var peer = null
var server = false
var failed = ""


func setting(name, fallback):
	var value = OS.get_environment(name)
	return fallback if value == "" else value


func _init():
	multiplayer_poll = false
	server = setting("RPC_ROLE", "server") == "server"
	node = Node.new()
	node.name = "RpcBench"
	node.set_script(load("res://rpc_node.gd"))
	root.add_child(node)
	peer = NetworkedMultiplayerENet.new()
	var port = int(setting("RPC_PORT", "25001"))
	var result = peer.create_server(port, 1) if server else peer.create_client(setting("RPC_HOST", "127.0.0.1"), port)
	if result != OK:
		printerr("failed ", result)
		quit()
		return
	network_peer = peer
	if server:
		print("ready")


# Polls back to back until the node's field has the value; false after limit_ms.
func poll_until(field, value, limit_ms):
	var end = OS.get_ticks_msec() + limit_ms
	while node.get(field) != value:
		if OS.get_ticks_msec() > end:
			return false
		multiplayer.poll()
	return true


func poll_until_peers(count, limit_ms):
	var end = OS.get_ticks_msec() + limit_ms
	while get_network_connected_peers().size() != count:
		if OS.get_ticks_msec() > end:
			return false
		multiplayer.poll()
	return true


func run_server():
	if not poll_until_peers(1, 600000) or not poll_until_peers(0, 600000):
		failed = "the client did not come and go within the limit"


func run_client():
	if not poll_until_peers(1, 30000):
		failed = "the client did not connect"
		return
	var warm_up = int(setting("RPC_WARM_UP", "2000"))
	var round_trips = int(setting("RPC_ROUND_TRIPS", "20000"))
	var one_way = int(setting("RPC_ONE_WAY", "200000"))
	var value = 0
	for i in range(warm_up):
		node.rpc_id(1, "ping", value, Vector3(value, 1, 2))
		if not poll_until("answered", value, 10000):
			failed = "warm-up round trip %d did not come back" % value
			return
		value += 1
	var micros = []
	micros.resize(round_trips)
	for i in range(round_trips):
		var start = OS.get_ticks_usec()
		node.rpc_id(1, "ping", value, Vector3(value, 1, 2))
		if not poll_until("answered", value, 10000):
			failed = "round trip %d did not come back" % value
			return
		micros[i] = OS.get_ticks_usec() - start
		value += 1
	if node.echoed != float(value - 1) + 3.0:
		failed = "the last answer carried %f, not the sent vector's sum" % node.echoed
		return
	var start = OS.get_ticks_usec()
	var sent = 0
	var end = OS.get_ticks_msec() + 600000
	while sent < one_way and OS.get_ticks_msec() < end:
		if sent - node.acknowledged < 2 * ACK_EVERY:
			for i in range(min(BURST, one_way - sent)):
				node.rpc_id(1, "count", sent, Vector3(sent, 1, 2))
				sent += 1
		multiplayer.poll()
	if not poll_until("acknowledged", one_way, 10000):
		failed = "the one-way calls were acknowledged up to %d of %d" % [node.acknowledged, one_way]
		return
	var one_way_seconds = (OS.get_ticks_usec() - start) / 1000000.0
	micros.sort()
	var total = 0.0
	for micro in micros:
		total += micro
	print("round_trips %d" % round_trips)
	print("p50_us %.2f" % micros[int(0.50 * round_trips)])
	print("p99_us %.2f" % micros[min(round_trips - 1, int(0.99 * round_trips))])
	print("mean_us %.2f" % (total / round_trips))
	print("rpcs_per_s %.0f" % (one_way / one_way_seconds))


func _idle(_delta):
	if server:
		run_server()
	else:
		run_client()
	peer.close_connection()
	if failed != "":
		printerr(failed)
	quit(1 if failed != "" else 0)
	return true
