# The physics benchmarks' box stacks in Godot: 1 000 unit rigid bodies (mass 1, friction
# 0.6, no linear damping, angular damping 0.05) in 10-high columns 2 apart on a 10 x 10
# grid, on a static 100 x 1 x 100 box whose top is at 0. Run with --fixed-fps 50 and a
# project whose physics runs at 50 steps per second, so every frame runs exactly one
# 0.02 s step. Times FRAMES frames from the first one on (the stacks fall and settle
# meanwhile) and prints the wall milliseconds per frame, the main thread's processor time
# per frame, the peak resident memory and the bodies still awake at the end; checks that
# every timed frame ran one step. NEVER_SLEEP=1 keeps every body from falling asleep.
extends SceneTree

const ProcessStats = preload("res://process_stats.gd")

var frames = int(OS.get_environment("FRAMES"))
var frame = 0
var start_usec = 0
var cpu_start = 0
var physics_start = 0
var bodies = []

func _initialize():
	var material = PhysicsMaterial.new()
	material.friction = 0.6
	var ground = StaticBody.new()
	ground.physics_material_override = material
	ground.translation = Vector3(0, -0.5, 0)
	var ground_box = BoxShape.new()
	ground_box.extents = Vector3(50, 0.5, 50)
	var ground_shape = CollisionShape.new()
	ground_shape.shape = ground_box
	ground.add_child(ground_shape)
	root.add_child(ground)
	var box = BoxShape.new()
	box.extents = Vector3(0.5, 0.5, 0.5)
	for i in range(1000):
		var column = i / 10
		var body = RigidBody.new()
		body.mass = 1.0
		body.linear_damp = 0.0
		body.angular_damp = 0.05
		body.can_sleep = OS.get_environment("NEVER_SLEEP") != "1"
		body.physics_material_override = material
		body.translation = Vector3(2.0 * (column % 10) - 9.0, 0.5 + i % 10, 2.0 * (column / 10) - 9.0)
		var shape = CollisionShape.new()
		shape.shape = box
		body.add_child(shape)
		root.add_child(body)
		bodies.append(body)

func _idle(_delta):
	if frame == 0:
		start_usec = OS.get_ticks_usec()
		cpu_start = ProcessStats.thread_cpu_ticks()
		physics_start = Engine.get_physics_frames()
	elif frame == frames:
		finish()
	frame += 1
	return false

func finish():
	var wall_ms = (OS.get_ticks_usec() - start_usec) / 1000.0 / frames
	var cpu_ms = (ProcessStats.thread_cpu_ticks() - cpu_start) * 1000.0 / ProcessStats.clock_ticks_per_second() / frames
	var steps = Engine.get_physics_frames() - physics_start
	if steps != frames:
		print("godot_error %d frames ran %d physics steps" % [frames, steps])
		quit(1)
		return
	print("godot_bodies 1000")
	print("godot_ms_per_frame %f" % wall_ms)
	print("godot_cpu_ms_per_frame %f" % cpu_ms)
	print("godot_peak_rss_kb %d" % ProcessStats.peak_resident_kilobytes())
	var awake = 0
	for body in bodies:
		if not body.sleeping:
			awake += 1
	print("godot_awake_bodies %d" % awake)
	quit(0)
