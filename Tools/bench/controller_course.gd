# The character controller benchmark's course in Godot (the same as
# Benchmarks/Runtime/Dynamics/bullet/ControllerCourse.h): 100 kinematic bodies with a
# capsule of radius 0.5 and height 2 (Godot's capsule height is the part between the caps,
# 1), in lanes 1.2 apart along z, over a floor of cycles 12 long along x: 2 flat, three
# steps of 0.1 with treads of 1, 1 flat, a 15 degree ramp up to 0.6, 1 flat, a ramp down to
# 0 over 3, then flat; every piece a static box, the ramps turned about z. Run with
# --fixed-fps 50 and a project whose physics runs at 50 steps per second on Bullet, so
# every frame runs one 0.02 s step. In every idle frame a GDScript loop calls
# move_and_slide on each body with the velocity that moves it by (0.1, -0.05, 0) in the
# frame (up is +y, the default 45 degree floor angle). Times the loop alone over FRAMES
# frames: prints the first frame's milliseconds, the mean of the frames after it (also by
# the main thread's processor time), the moves per second from the wall mean, the mean whole frame, the bodies on the floor after the last
# move and their mean x; checks that every frame ran one step.
extends SceneTree

const CONTROLLERS = 100
const RADIUS = 0.5
const HEIGHT = 2.0
const LANE_SPACING = 1.2
const CYCLES = 4
const CYCLE_LENGTH = 12.0
const STEP_RISE = 0.1
const RAMP_THICKNESS = 0.2
const COURSE_HALF_WIDTH = 61.0
const MOVE = Vector3(0.1, -0.05, 0)
const START_X = -2.0
const START_Y = 1.1

var frames = int(OS.get_environment("FRAMES"))
var frame = 0
var first_ms = 0.0
var loops_ms = 0.0
var cpu_loops_ms = 0.0
var grounded = 0
var start_usec = 0
var physics_start = 0
var bodies = []

func add_box(centre, half, degrees):
	var body = StaticBody.new()
	body.translation = centre
	body.rotation_degrees = Vector3(0, 0, degrees)
	var box = BoxShape.new()
	box.extents = half
	var shape = CollisionShape.new()
	shape.shape = box
	body.add_child(shape)
	root.add_child(body)

# A box whose top face runs from (x0, y0) to (x1, y1) in the x-y plane, across the course.
func add_ramp(x0, y0, x1, y1):
	var angle = atan2(y1 - y0, x1 - x0)
	var length = Vector2(x1 - x0, y1 - y0).length()
	var h = 0.5 * RAMP_THICKNESS
	add_box(Vector3(0.5 * (x0 + x1) + h * sin(angle), 0.5 * (y0 + y1) - h * cos(angle), 0),
		Vector3(0.5 * length, h, COURSE_HALF_WIDTH), rad2deg(angle))

# A level box from x0 to x1 between heights bottom and top.
func add_slab(x0, x1, bottom, top):
	add_box(Vector3(0.5 * (x0 + x1), 0.5 * (bottom + top), 0),
		Vector3(0.5 * (x1 - x0), 0.5 * (top - bottom), COURSE_HALF_WIDTH), 0.0)

func _initialize():
	add_slab(-5.0, CYCLES * CYCLE_LENGTH + 5.0, -1.0, 0.0)
	var ramp_run = 3.0 * STEP_RISE / tan(deg2rad(15.0))
	for cycle in range(CYCLES):
		var x = cycle * CYCLE_LENGTH
		var top = 3.0 * STEP_RISE
		for step in range(1, 4):
			add_slab(x + 1.0 + step, x + 8.12, 0.0, step * STEP_RISE)
		add_ramp(x + 5.0, top, x + 5.0 + ramp_run, 2.0 * top)
		add_slab(x + 5.0 + ramp_run, x + 7.12, top, 2.0 * top)
		add_ramp(x + 7.12, 2.0 * top, x + 10.12, 0.0)
	var capsule = CapsuleShape.new()
	capsule.radius = RADIUS
	capsule.height = HEIGHT - 2.0 * RADIUS
	for i in range(CONTROLLERS):
		var body = KinematicBody.new()
		body.translation = Vector3(START_X, START_Y, (i - 0.5 * (CONTROLLERS - 1)) * LANE_SPACING)
		var shape = CollisionShape.new()
		shape.shape = capsule
		# Godot's capsules lie along z; stood up along y.
		shape.rotation_degrees = Vector3(90, 0, 0)
		body.add_child(shape)
		root.add_child(body)
		bodies.append(body)

func _idle(delta):
	if frame == 0:
		start_usec = OS.get_ticks_usec()
		physics_start = Engine.get_physics_frames()
	elif frame == frames:
		finish()
		return false
	var velocity = MOVE / delta
	var cpu_before = thread_cpu_text()
	var before = OS.get_ticks_usec()
	grounded = 0
	for body in bodies:
		body.move_and_slide(velocity, Vector3.UP)
		if body.is_on_floor():
			grounded += 1
	var elapsed = (OS.get_ticks_usec() - before) / 1000.0
	var cpu_after = thread_cpu_text()
	if frame == 0:
		first_ms = elapsed
	else:
		loops_ms += elapsed
		cpu_loops_ms += (int(cpu_after.split(" ")[0]) - int(cpu_before.split(" ")[0])) / 1000000.0
	frame += 1
	return false

func finish():
	var steps = Engine.get_physics_frames() - physics_start
	if steps != frames:
		print("godot_error %d frames ran %d physics steps" % [frames, steps])
		quit(1)
		return
	var per_frame = loops_ms / (frames - 1)
	var mean_x = 0.0
	for body in bodies:
		mean_x += body.translation.x
	mean_x /= CONTROLLERS
	print("godot_controllers %d" % CONTROLLERS)
	print("godot_first_ms %f" % first_ms)
	print("godot_ms_per_frame %f" % per_frame)
	print("godot_cpu_ms_per_frame %f" % (cpu_loops_ms / (frames - 1)))
	print("godot_moves_per_second %d" % int(CONTROLLERS * 1000.0 / per_frame))
	print("godot_frame_ms %f" % ((OS.get_ticks_usec() - start_usec) / 1000.0 / frames))
	print("godot_grounded %d" % grounded)
	print("godot_mean_x %f" % mean_x)
	quit(0)

# This thread's processor time in nanoseconds as the first word of the text, from /proc
# (read as text here, taken apart only after the loop it measures).
func thread_cpu_text():
	var file = File.new()
	if file.open("/proc/thread-self/schedstat", File.READ) != OK:
		return "0"
	var text = file.get_as_text()
	file.close()
	return text
