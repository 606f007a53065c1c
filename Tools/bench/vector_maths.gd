# A frame of vector maths in GDScript: STEPS steps of the same damped move, cross product
# and dot product as our benchmark's script loop, and STEPS calls of translate() moving a
# spatial node along its own axes. Each loop is timed in every frame: the first frame's
# alone, then BLOCKS blocks of FRAMES frames after WARMUP frames. Prints the first frame's
# milliseconds and the median block's milliseconds per frame of each loop.
extends SceneTree

var steps = int(OS.get_environment("STEPS"))
var warmup = int(OS.get_environment("WARMUP"))
var frames = int(OS.get_environment("FRAMES"))
var blocks = int(OS.get_environment("BLOCKS"))
var mover
var frame = 0
var first = {}
var block = {"vector": 0.0, "translate": 0.0}
var times = {"vector": [], "translate": []}

func _initialize():
	mover = Spatial.new()
	root.add_child(mover)

func vector_loop():
	var position = Vector3(0, 0, 0)
	var velocity = Vector3(0.5, 0.25, -0.125)
	var target = Vector3(3.0, -2.0, 1.0)
	var up = Vector3(0, 1, 0)
	var sum = 0.0
	for i in range(steps):
		velocity = velocity * 0.98 + (target - position) * 0.001
		position += velocity * 0.016
		var side = velocity.cross(up)
		sum += side.dot(position)
	return sum + position.x

func translate_loop():
	mover.translation = Vector3(0, 0, 0)
	var step = Vector3(0.001, 0, 0)
	for i in range(steps):
		mover.translate(step)
	return mover.translation.x

func timed(name, loop):
	var start = OS.get_ticks_usec()
	var value = call(loop)
	var elapsed = (OS.get_ticks_usec() - start) / 1000.0
	if frame == 0:
		first[name] = elapsed
	elif frame >= warmup:
		block[name] += elapsed
	return value

func _idle(_delta):
	timed("vector", "vector_loop")
	var moved = timed("translate", "translate_loop")
	if abs(moved - steps * 0.001) > steps * 0.001 * 0.01:
		print("godot_error the node moved %f, not %f" % [moved, steps * 0.001])
		quit(1)
		return false
	if frame >= warmup and (frame - warmup + 1) % frames == 0:
		for name in block:
			times[name].append(block[name] / frames)
			block[name] = 0.0
		if times["vector"].size() == blocks:
			finish()
	frame += 1
	return false

func finish():
	for name in times:
		times[name].sort()
		print("godot_%s_first_ms %f" % [name, first[name]])
		print("godot_%s_ms_per_frame %f" % [name, times[name][times[name].size() / 2]])
	quit(0)
