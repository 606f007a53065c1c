# Adds NODES spatial nodes that each run mover.gd, lets WARMUP frames pass, then times
# BLOCKS runs of FRAMES frames each (the time between the starts of frames) and prints the
# best and the median milliseconds per frame of the blocks, the main thread's processor
# time per frame over all blocks (which a loaded machine changes far less) and the
# process's peak resident memory. Checks at the end that every frame moved every node.
extends SceneTree

const ProcessStats = preload("res://process_stats.gd")

var nodes = int(OS.get_environment("NODES"))
var warmup = int(OS.get_environment("WARMUP"))
var frames = int(OS.get_environment("FRAMES"))
var blocks = int(OS.get_environment("BLOCKS"))
var movers = []
var frame = 0
var block_start = 0
var best = 1e30
var block_times = []
var cpu_start = 0

func _initialize():
	var mover = load("res://mover.gd")
	var world = Spatial.new()
	world.name = "World"
	root.add_child(world)
	for i in range(nodes):
		var node = Spatial.new()
		node.name = "Mover%d" % i
		node.translation = Vector3(i % 100, 0, i / 100)
		node.set_script(mover)
		world.add_child(node)
		movers.append(node)

func _idle(_delta):
	# Nodes run _process after this, so frame n has moved the nodes n - 1 times so far.
	if frame == warmup:
		block_start = OS.get_ticks_usec()
		cpu_start = ProcessStats.thread_cpu_ticks()
	elif frame > warmup and (frame - warmup) % frames == 0:
		var now = OS.get_ticks_usec()
		best = min(best, (now - block_start) / 1000.0 / frames)
		block_times.append((now - block_start) / 1000.0 / frames)
		block_start = now
		if (frame - warmup) / frames == blocks:
			finish()
	frame += 1
	return false

func finish():
	var expected = 0.001 * frame
	for i in range(nodes):
		var moved = movers[i].translation.x - i % 100
		if abs(moved - expected) > 0.01 * expected:
			print("godot_error node %d moved %f, not %f" % [i, moved, expected])
			quit(1)
			return
	var cpu_ms = (ProcessStats.thread_cpu_ticks() - cpu_start) * 1000.0 / ProcessStats.clock_ticks_per_second() / (frames * blocks)
	print("godot_nodes %d" % nodes)
	block_times.sort()
	print("godot_ms_per_frame %f" % best)
	print("godot_median_ms_per_frame %f" % block_times[block_times.size() / 2])
	print("godot_peak_rss_kb %d" % ProcessStats.peak_resident_kilobytes())
	print("godot_cpu_ms_per_frame %f" % cpu_ms)
	quit(0)
