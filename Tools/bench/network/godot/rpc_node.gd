# The node of the RPC bench whose methods Godot's side calls by rpc_id, under the same path
# ("/root/RpcBench") at both ends. ping answers its sender with pong of the same values;
# count counts and answers every 500th call with ack of the count.
extends Node

var answered = -1
var echoed = 0.0
var counted = 0
var acknowledged = 0


remote func ping(value, position):
	rpc_id(get_tree().get_rpc_sender_id(), "pong", value, position)


remote func pong(value, position):
	answered = value
	echoed = position.x + position.y + position.z


remote func count(_value, _position):
	counted += 1
	if counted % 500 == 0:
		rpc_id(get_tree().get_rpc_sender_id(), "ack", counted)


remote func ack(value):
	acknowledged = value
