# Loads the mesh library MESHES (make_meshes.gd) REPS times, one load per frame and each
# without Godot's resource cache, checking that every load brings back COUNT meshes of 24
# vertices. Prints the first load's milliseconds (this process has not read the file
# before) and the median of the later loads.
extends SceneTree

var path = OS.get_environment("MESHES")
var count = int(OS.get_environment("COUNT"))
var reps = int(OS.get_environment("REPS"))
var times = []

func _idle(_delta):
	if times.size() == reps:
		report()
		quit(0)
		return true
	var start = OS.get_ticks_usec()
	var library = ResourceLoader.load(path, "", true)
	var done = OS.get_ticks_usec()
	if library == null or library.get_item_list().size() != count or library.get_item_mesh(count - 1).surface_get_array_len(0) != 24:
		print("godot_error the meshes of %s did not load whole" % path)
		quit(1)
		return true
	times.append((done - start) / 1000.0)
	library = null
	return false

func report():
	var later = times.slice(1, times.size() - 1)
	later.sort()
	print("godot_meshes %d" % count)
	print("godot_first_load_ms %f" % times[0])
	print("godot_load_ms_median %f" % later[later.size() / 2])
