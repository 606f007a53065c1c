# Loads the binary scene SCENE REPS times, each time without Godot's resource cache, and
# makes its nodes (load and instance, as a level load does); prints the fastest time.
extends SceneTree

func _init():
	var path = OS.get_environment("SCENE")
	var reps = int(OS.get_environment("REPS"))
	var best = 1e30
	var best_load = 1e30
	for r in range(reps):
		var start = OS.get_ticks_usec()
		var packed = ResourceLoader.load(path, "", true)
		var loaded = OS.get_ticks_usec()
		var scene = packed.instance()
		var done = OS.get_ticks_usec()
		best = min(best, (done - start) / 1000000.0)
		best_load = min(best_load, (loaded - start) / 1000000.0)
		scene.free()
	print("godot_nodes %d" % (packed_node_count(path)))
	print("godot_seconds %f" % best)
	print("godot_load_only_seconds %f" % best_load)
	quit(0)

func packed_node_count(path):
	var packed = ResourceLoader.load(path, "", true)
	return packed.get_state().get_node_count()
