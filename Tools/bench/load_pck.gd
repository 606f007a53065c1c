# The bundle load comparison's Godot side: REPS times, one per frame, the resource pack PCK
# is mounted, its scene "res://prefab.scn" loaded without Godot's resource cache, instanced
# and added to the running tree; the nodes are removed and freed untimed before the next.
# Prints the first load's milliseconds and the median of the later ones.
extends SceneTree

var pck = OS.get_environment("PCK")
var reps = int(OS.get_environment("REPS"))
var times = []
var nodes = 0

func _idle(_delta):
	if times.size() >= reps:
		if times.size() == reps:
			report()
			times.append(0)
			quit(0)
		return false
	var start = OS.get_ticks_usec()
	if not ProjectSettings.load_resource_pack(pck):
		print("godot_error the pack %s did not mount" % pck)
		quit(1)
		return true
	var packed = ResourceLoader.load("res://prefab.scn", "", true)
	if packed == null:
		print("godot_error the scene did not load")
		quit(1)
		return true
	var scene = packed.instance()
	root.add_child(scene)
	var done = OS.get_ticks_usec()
	times.append((done - start) / 1000.0)
	nodes = packed.get_state().get_node_count()
	root.remove_child(scene)
	scene.free()
	return false

func report():
	var repeated = times.slice(1, times.size() - 1)
	repeated.sort()
	print("godot_nodes %d" % nodes)
	print("godot_first_load_ms %f" % times[0])
	print("godot_load_ms_median %f" % repeated[repeated.size() / 2])
