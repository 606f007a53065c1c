# Godot's side of the network bench, as a SceneTree script: NET_VIEWS nodes (View0...) under
# the root, a NetworkedMultiplayerENet server on NET_PORT for NET_CLIENTS clients or a client
# of NET_HOST:NET_PORT, 60 frames a second. Once every client joined, the server moves every
# node every frame for NET_SECONDS and sends each node's transform to the clients 15 times a
# second by rpc_unreliable, then closes the connections and quits; a client counts the
# transforms it received until the server goes. Both print "frames <n>" and "updates <n>".
extends SceneTree

var views = []
var server = false
var clients = 1
var seconds = 10.0
var end_at = -1.0
var elapsed = 0.0
var since_send = 0.0
var frames = 0
var updates = 0
var peer = null


func setting(name, fallback):
	var value = OS.get_environment(name)
	return fallback if value == "" else value


func _init():
	Engine.target_fps = 60
	server = setting("NET_ROLE", "server") == "server"
	clients = int(setting("NET_CLIENTS", "1"))
	seconds = float(setting("NET_SECONDS", "10"))
	var view_script = load("res://net_view.gd")
	for i in range(int(setting("NET_VIEWS", "100"))):
		var node = Spatial.new()
		node.name = "View%d" % i
		node.set_script(view_script)
		root.add_child(node)
		views.append(node)
	peer = NetworkedMultiplayerENet.new()
	var port = int(setting("NET_PORT", "25000"))
	var result = peer.create_server(port, clients) if server else peer.create_client(setting("NET_HOST", "127.0.0.1"), port)
	if result != OK:
		print("failed ", result)
		quit()
		return
	network_peer = peer
	connect("network_peer_connected", self, "_on_peer_connected")
	connect("server_disconnected", self, "_on_server_gone")


func _on_peer_connected(_id):
	if server and end_at < 0.0 and get_network_connected_peers().size() >= clients:
		end_at = elapsed + seconds
		print("joined ", get_network_connected_peers().size())


func _on_server_gone():
	finish()
	quit()


func finish():
	print("frames ", frames)
	print("updates ", updates)


func _idle(delta):
	elapsed += delta
	if not server:
		if peer.get_connection_status() == NetworkedMultiplayerPeer.CONNECTION_CONNECTED:
			frames += 1
		return false
	if end_at < 0.0:
		return false
	frames += 1
	for i in range(views.size()):
		views[i].translation = Vector3(i % 10 + sin(elapsed + i), cos(elapsed * 2.0 + i), i / 10)
	since_send += delta
	if since_send >= 1.0 / 15.0:
		since_send = 0.0
		for view in views:
			view.rpc_unreliable("set_transform_from_server", view.transform)
	if elapsed >= end_at:
		finish()
		peer.close_connection()
		quit()
	return false
