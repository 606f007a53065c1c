extends Spatial

# The same scene as Tools/bench/skinning/make_scene.py: SKINNING_MESHES meshes of 2 000
# vertices (a tube of 100 rings of 20 sides along y), each under a Skeleton of a chain of 16
# bones with four weights a vertex, bent by an AnimationPlayer playing the same looping wave
# (rotations about z travelling up the chain, 8 keys a period), one vertex-lit material, a
# directional light, a camera 30 units back. After a 2.5 s warm-up it prints
# frames_per_second over 5 s and quits. Godot 3.2 skins in the vertex shader on both of its
# drivers.

const FrameRate = preload("res://frame_rate.gd")
const SceneView = preload("res://scene_view.gd")
const WARM_UP_USEC = 2500000
const MEASURED_USEC = 5000000
const RINGS = 100
const SIDES = 20
const BONES = 16
const BONE_LENGTH = 0.25
const RADIUS = 0.2
const PERIOD = 2.0
const AMPLITUDE = 10.0
const KEYS = 8
const COLUMNS = 20

var meter

func influences(y):
	var along = y / BONE_LENGTH
	var first = int(clamp(floor(along) - 1, 0, BONES - 4))
	var bones = []
	var weights = []
	var total = 0.0
	for k in range(4):
		var b = first + k
		var w = max(0.0, 1.5 - abs(along - (b + 0.5)))
		bones.append(b)
		weights.append(w)
		total += w
	for k in range(4):
		weights[k] /= total
	return [weights, bones]

func tube_mesh(material):
	var vertices = PoolVector3Array()
	var normals = PoolVector3Array()
	var bones = PoolIntArray()
	var weights = PoolRealArray()
	var indices = PoolIntArray()
	var length = BONE_LENGTH * BONES
	for ring in range(RINGS):
		var y = length * ring / (RINGS - 1)
		var influence = influences(y)
		for side in range(SIDES):
			var angle = 2.0 * PI * side / SIDES
			vertices.append(Vector3(RADIUS * sin(angle), y, RADIUS * cos(angle)))
			normals.append(Vector3(sin(angle), 0, cos(angle)))
			for k in range(4):
				weights.append(influence[0][k])
				bones.append(influence[1][k])
	# Godot's front faces wind counter-clockwise.
	for ring in range(RINGS - 1):
		for side in range(SIDES):
			var a = ring * SIDES + side
			var b = ring * SIDES + (side + 1) % SIDES
			var c = a + SIDES
			var d = b + SIDES
			indices.append_array(PoolIntArray([a, b, c, b, d, c]))
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_BONES] = bones
	arrays[Mesh.ARRAY_WEIGHTS] = weights
	arrays[Mesh.ARRAY_INDEX] = indices
	var mesh = ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	mesh.surface_set_material(0, material)
	return mesh

func wave_animation():
	var animation = Animation.new()
	animation.length = PERIOD
	animation.loop = true
	for k in range(BONES):
		var track = animation.add_track(Animation.TYPE_TRANSFORM)
		animation.track_set_path(track, NodePath(".:Bone%d" % k))
		for i in range(KEYS + 1):
			var t = PERIOD * i / KEYS
			var a = deg2rad(AMPLITUDE) * sin(2.0 * PI * (t / PERIOD - float(k) / BONES))
			animation.transform_track_insert_key(track, t, Vector3.ZERO, Quat(Vector3(0, 0, 1), a), Vector3.ONE)
	return animation

func _ready():
	var meshes = int(OS.get_environment("SKINNING_MESHES"))
	var material = SpatialMaterial.new()
	material.flags_vertex_lighting = true
	material.albedo_color = Color(0.8, 0.6, 0.4)
	var mesh = tube_mesh(material)
	var animation = wave_animation()
	for i in range(meshes):
		var skeleton = Skeleton.new()
		for k in range(BONES):
			skeleton.add_bone("Bone%d" % k)
			if k > 0:
				skeleton.set_bone_parent(k, k - 1)
				skeleton.set_bone_rest(k, Transform(Basis(), Vector3(0, BONE_LENGTH, 0)))
		skeleton.translation = Vector3((i % COLUMNS) * 1.2 - (COLUMNS - 1) * 0.6, (i / COLUMNS) * 5.0 - 12.0, 0)
		add_child(skeleton)
		var instance = MeshInstance.new()
		instance.mesh = mesh
		skeleton.add_child(instance)
		instance.skeleton = NodePath("..")
		var player = AnimationPlayer.new()
		skeleton.add_child(player)
		player.root_node = NodePath("..")
		player.add_animation("wave", animation)
		player.play("wave")
	var light = DirectionalLight.new()
	light.rotation_degrees = Vector3(-50, 0, 0)
	add_child(light)
	# Godot looks down -z: the meshes face the camera the same way.
	SceneView.add_view(self, Vector3(0, 0, 30), Color(0, 0, 0), Color(0.2, 0.2, 0.2))
	meter = FrameRate.new(WARM_UP_USEC, MEASURED_USEC)

func _process(_delta):
	if meter.tick() == FrameRate.MEASURING and meter.finished():
		print(meter.report())
		get_tree().quit()
