extends Spatial

# The same scene as Tools/bench/lit_cubes/LitCubesBench.cs: 1 000 MeshInstances of one
# unit cube in a 10 x 10 x 10 grid 1.5 apart, a fixed camera seeing all of them, one
# directional and two omni lights. The environment variable LIT_CUBES_LIGHTING chooses the
# material: "vertex" lights at the vertices (the GLES2 renderer then still draws each omni
# light in its own pass), "pixel" per pixel, "bumped" per pixel with a normal map and a
# specular highlight. LIT_CUBES_SHADOWS adds a 40 x 40 ground under the grid and draws the
# sun with shadows: "none" without, "hard" one orthogonal split, "good" two parallel
# splits, "four" four; the shadow distance is 100 (the atlas size and the filter come from
# the project's override.cfg). After a warm-up it counts the frames of the measured seconds,
# prints "frames_per_second <value>" and quits.

const FrameRate = preload("res://frame_rate.gd")
const SceneView = preload("res://scene_view.gd")
const SIDE = 10
const SPACING = 1.5
const WARM_UP_USEC = 1000000
const MEASURED_USEC = 5000000

var meter

func _ready():
	var lighting = OS.get_environment("LIT_CUBES_LIGHTING")
	var material = SpatialMaterial.new()
	material.albedo_color = Color(1, 1, 1)
	material.flags_vertex_lighting = lighting == "vertex" or lighting == ""
	if lighting == "bumped":
		material.normal_enabled = true
		material.normal_texture = bumps()
		material.metallic_specular = 0.5
		material.roughness = 0.4
	var cube = CubeMesh.new()
	cube.size = Vector3(1, 1, 1)
	cube.material = material
	for x in range(SIDE):
		for y in range(SIDE):
			for z in range(SIDE):
				var instance = MeshInstance.new()
				instance.mesh = cube
				# Godot looks down -z: the grid is mirrored in z to face the camera the same way.
				instance.translation = Vector3(x * SPACING, y * SPACING, -z * SPACING)
				add_child(instance)
	var middle = (SIDE - 1) * SPACING * 0.5
	SceneView.add_view(self, Vector3(middle, middle, 14), Color(0.1, 0.1, 0.2), Color(0.2, 0.2, 0.2))
	var sun = DirectionalLight.new()
	sun.light_color = Color(0.8, 0.8, 0.7)
	sun.rotation_degrees = Vector3(-50, 30, 0)
	add_child(sun)
	var shadows = OS.get_environment("LIT_CUBES_SHADOWS")
	if shadows != "":
		var ground = MeshInstance.new()
		var plane = PlaneMesh.new()
		plane.size = Vector2(40, 40)
		plane.material = material
		ground.mesh = plane
		ground.translation = Vector3(middle, -1, -middle)
		add_child(ground)
		if shadows != "none":
			sun.shadow_enabled = true
			sun.directional_shadow_max_distance = 100
			var modes = {"hard": DirectionalLight.SHADOW_ORTHOGONAL, "good": DirectionalLight.SHADOW_PARALLEL_2_SPLITS,
				"four": DirectionalLight.SHADOW_PARALLEL_4_SPLITS}
			sun.directional_shadow_mode = modes[shadows]
	for spec in [[Vector3(3, 10, -3), Color(1.0, 0.4, 0.2)], [Vector3(10, 3, -10), Color(0.2, 0.5, 1.0)]]:
		var omni = OmniLight.new()
		omni.translation = spec[0]
		omni.light_color = spec[1]
		omni.omni_range = 10
		add_child(omni)
	meter = FrameRate.new(WARM_UP_USEC, MEASURED_USEC)

# The normal map of round bumps of LitCubesBench.cs: 4 x 4 per face.
func bumps():
	var size = 64
	var image = Image.new()
	image.create(size, size, false, Image.FORMAT_RGBA8)
	image.lock()
	for y in range(size):
		for x in range(size):
			var u = (x % 16 - 7.5) / 8.0
			var v = (y % 16 - 7.5) / 8.0
			var z = sqrt(max(0.0, 1.0 - u * u - v * v)) + 0.3
			var length = sqrt(u * u + v * v + z * z)
			image.set_pixel(x, y, Color(0.5 + 0.5 * u / length, 0.5 + 0.5 * v / length, 0.5 + 0.5 * z / length))
	image.unlock()
	var texture = ImageTexture.new()
	texture.create_from_image(image)
	return texture

func _process(_delta):
	if meter.tick() == FrameRate.MEASURING and meter.finished():
		print(meter.report())
		get_tree().quit()
