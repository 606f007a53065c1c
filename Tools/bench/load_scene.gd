# Loads the binary scene SCENE, makes its nodes and adds them to the running scene tree
# (load, instance and add, as a level load does), REPS times, one load per frame and each
# without Godot's resource cache; the nodes are removed and freed untimed before the next.
# Prints the first load's milliseconds (the file read for the first time by this process)
# and those of the later loads.
extends SceneTree

var path = OS.get_environment("SCENE")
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
	var packed = ResourceLoader.load(path, "", true)
	if packed == null:
		print("godot_error the scene %s did not load" % path)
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
	print("godot_load_ms_best %f" % repeated[0])
	print("godot_load_ms_median %f" % repeated[repeated.size() / 2])
