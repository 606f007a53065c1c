# A game-like frame of script maths in GDScript, the same work as our SteeringLoops.cs:
# OBJECTS objects, each seeking a target that circles the origin with a limited steering
# force, moving, and turning its rotation about the vertical axis towards its velocity.
# The frame's loop is timed in every idle frame: the first frame's alone, then BLOCKS
# blocks of FRAMES frames after WARMUP frames. Prints the first frame's milliseconds and
# the median block's milliseconds per frame.
extends SceneTree

const MAX_SPEED = 4.0
const MAX_FORCE = 2.0
const TURN_RATE = 0.5
const DELTA_TIME = 1.0 / 60.0

var objects = int(OS.get_environment("OBJECTS"))
var warmup = int(OS.get_environment("WARMUP"))
var frames = int(OS.get_environment("FRAMES"))
var blocks = int(OS.get_environment("BLOCKS"))
var positions = []
var velocities = []
var rotations = []
var time = 0.0
var frame = 0
var first = 0.0
var block = 0.0
var times = []

func _initialize():
	for i in range(objects):
		positions.append(Vector3(float(i % 32) - 16.0, 0.0, float(i / 32) - 16.0))
		velocities.append(Vector3(0, 0, 0))
		rotations.append(Quat(0, 0, 0, 1))

func steering_frame(delta_time):
	time += delta_time
	var target = Vector3(cos(time), 0.0, sin(time)) * 10.0
	var sum = 0.0
	for i in range(positions.size()):
		var to_target = target - positions[i]
		var distance = to_target.length()
		var desired = to_target * (MAX_SPEED / (distance + 0.001))
		var steer = desired - velocities[i]
		var force = steer.length()
		if force > MAX_FORCE:
			steer = steer * (MAX_FORCE / force)
		velocities[i] += steer * delta_time
		positions[i] += velocities[i] * delta_time

		var forward = rotations[i].xform(Vector3(0, 0, 1))
		var half = forward.cross(velocities[i]).y * TURN_RATE * delta_time * 0.5
		var spin = Quat(0.0, sin(half), 0.0, cos(half))
		rotations[i] = spin * rotations[i]
		sum += forward.dot(velocities[i])
	return sum

func _idle(_delta):
	var start = OS.get_ticks_usec()
	steering_frame(DELTA_TIME)
	var elapsed = (OS.get_ticks_usec() - start) / 1000.0
	if frame == 0:
		first = elapsed
	elif frame >= warmup:
		block += elapsed
		if (frame - warmup + 1) % frames == 0:
			times.append(block / frames)
			block = 0.0
			if times.size() == blocks:
				finish()
	frame += 1
	return false

func finish():
	times.sort()
	print("godot_steering_first_ms %f" % first)
	print("godot_steering_ms_per_frame %f" % times[times.size() / 2])
	quit(0)
