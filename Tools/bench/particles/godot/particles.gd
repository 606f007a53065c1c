extends Spatial

# The same systems as Tools/bench/particles/make_scene.py: PARTICLES_SYSTEMS CPUParticles
# of 10 000 each (lifetime 2 s at a constant rate, a random start velocity, a constant force
# as gravity, damping, size growth, colour over life), drawn as small camera-facing quads
# of one additive unlit textured material, a camera 40 units back. After a warm-up
# PARTICLES_BENCH_MODE chooses what it prints: "fps" frames_per_second over 5 s, "cpu"
# cpu_us_per_frame (this thread's processor time over 300 frames), "memory" resident_kb.

const ProcessStats = preload("res://process_stats.gd")
const FrameRate = preload("res://frame_rate.gd")
const SceneView = preload("res://scene_view.gd")
const WARM_UP_USEC = 2500000
const MEASURED_USEC = 5000000
const MEASURED_FRAMES = 300

var mode = "fps"
var meter
var cpu_start = 0

func _ready():
	mode = OS.get_environment("PARTICLES_BENCH_MODE")
	if mode == "":
		mode = "fps"
	var systems = int(OS.get_environment("PARTICLES_SYSTEMS"))
	var material = SpatialMaterial.new()
	material.flags_unshaded = true
	material.flags_transparent = true
	material.vertex_color_use_as_albedo = true
	material.params_blend_mode = SpatialMaterial.BLEND_MODE_ADD
	material.params_billboard_mode = SpatialMaterial.BILLBOARD_PARTICLES
	material.albedo_texture = dot_texture()
	var quad = QuadMesh.new()
	quad.size = Vector2(0.1, 0.1)
	quad.material = material
	var growth = Curve.new()
	growth.add_point(Vector2(0, 1))
	growth.add_point(Vector2(1, 5))
	var ramp = Gradient.new()
	ramp.set_color(0, Color(1, 1, 1, 1))
	ramp.set_color(1, Color(0.4, 0.08, 0, 0))
	for i in range(systems):
		var particles = CPUParticles.new()
		particles.amount = 10000
		particles.lifetime = 2.0
		particles.explosiveness = 0.0
		particles.mesh = quad
		particles.emission_shape = CPUParticles.EMISSION_SHAPE_SPHERE
		particles.emission_sphere_radius = 0.5
		particles.spread = 180
		particles.initial_velocity = 2.0
		particles.initial_velocity_random = 1.0
		particles.gravity = Vector3(0, -1, 0)
		particles.damping = 0.1
		particles.scale_amount_curve = growth
		particles.color_ramp = ramp
		# Godot looks down -z: the systems face the camera the same way.
		particles.translation = Vector3((i % 5) * 6 - 12, (i / 5) * 6 - 3, 0)
		add_child(particles)
	# Godot's ambient light is black unless set.
	SceneView.add_view(self, Vector3(0, 0, 40), Color(0, 0, 0), Color(0, 0, 0))
	meter = FrameRate.new(WARM_UP_USEC, MEASURED_USEC)

# A soft round dot, as the built-in particle texture of ours.
func dot_texture():
	var size = 32
	var image = Image.new()
	image.create(size, size, false, Image.FORMAT_RGBA8)
	image.lock()
	for y in range(size):
		for x in range(size):
			var u = (x - 15.5) / 16.0
			var v = (y - 15.5) / 16.0
			var a = clamp(1.0 - sqrt(u * u + v * v), 0.0, 1.0)
			image.set_pixel(x, y, Color(1, 1, 1, a))
	image.unlock()
	var texture = ImageTexture.new()
	texture.create_from_image(image)
	return texture

func resident_kb():
	for line in ProcessStats.read_text("/proc/self/status").split("\n"):
		if line.begins_with("VmRSS:"):
			return int(line.substr(6).strip_edges().split(" ")[0])
	return 0

func _process(_delta):
	var state = meter.tick()
	if state == FrameRate.WARMING_UP:
		return
	if state == FrameRate.STARTED:
		cpu_start = ProcessStats.thread_cpu_ticks()
		if mode == "memory":
			print("resident_kb %d" % resident_kb())
			get_tree().quit()
		return
	if mode == "cpu" and meter.frames >= MEASURED_FRAMES:
		var ticks = ProcessStats.thread_cpu_ticks() - cpu_start
		print("cpu_us_per_frame %.1f" % (ticks * 1000000.0 / ProcessStats.clock_ticks_per_second() / meter.frames))
		get_tree().quit()
	elif mode == "fps" and meter.finished():
		print(meter.report())
		get_tree().quit()
