extends Spatial

# The whole terrain of Benchmarks/Runtime/Terrain/TerrainFrameRate.cpp: the heights as one
# MeshInstance with the splat colours baked into its texture (terrain_mesh.gd), its 10 000
# trees as one MultiMesh a prototype of the same tree mesh (bark and leaves surfaces in
# their materials' colours, each tree scaled by its width and height scales), and the grass
# ours draws as a MultiMesh of quads a detail patch (each quad where ours generated it, in
# its colour), shown while the patch is within the detail distance as ours shows it; lit
# at the vertices by the same ambient light and sun. The camera flies the same loop once in
# 20 s of wall time, or in TERRAIN_FRAMES frames, one step a frame, when that is set. The
# files come from "TerrainFrameRate --write-godot" in the folder TERRAIN_DATA. Every frame
# is timed, the first ones too; then it prints "frames_per_second <value>" and
# "frames <count>" and quits.
#
# Our engine's z runs the other way: a point (x, y, z) of ours is (x, y, -z) here.

const TerrainMesh = preload("res://terrain_mesh.gd")
const FLIGHT_SECONDS = 20.0
const DETAIL_DISTANCE = 80.0
const GRASS_TEXTURE = 32

var camera
var flight = PoolRealArray()
var frames_wanted = 0
var frame = 0
var started = 0
# Per grass patch: its bounds' minimum and maximum, and its MultiMeshInstance.
var grass = []

func _ready():
	var folder = OS.get_environment("TERRAIN_DATA")
	frames_wanted = int(OS.get_environment("TERRAIN_FRAMES")) if OS.get_environment("TERRAIN_FRAMES") != "" else 0
	var terrain = TerrainMesh.build(folder)
	flight = TerrainMesh.read_flight(folder)
	if terrain == null or flight == null or not add_trees(folder) or not add_grass(folder):
		get_tree().quit(1)
		return
	add_child(terrain)
	camera = TerrainMesh.add_view(self)
	TerrainMesh.place_on_loop(camera, flight, 0.0)

func read_bytes(path):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		printerr("cannot read " + path)
		return null
	var bytes = file.get_buffer(file.get_len())
	file.close()
	var stream = StreamPeerBuffer.new()
	stream.data_array = bytes
	return stream

func flipped(values, i):
	return Vector3(values[i], values[i + 1], -values[i + 2])

func add_trees(folder):
	var file = File.new()
	if file.open(folder + "/tree_meshes.json", File.READ) != OK:
		printerr("cannot read tree_meshes.json")
		return false
	var prototypes = parse_json(file.get_as_text())
	file.close()
	var trees = read_bytes(folder + "/trees.bin")
	if prototypes == null or trees == null:
		return false
	var meshes = []
	for prototype in prototypes:
		var mesh = ArrayMesh.new()
		var surface = 0
		for sub_mesh in prototype:
			var vertices = PoolVector3Array()
			var normals = PoolVector3Array()
			var positions = sub_mesh["positions"]
			var directions = sub_mesh["normals"]
			for i in range(0, positions.size(), 3):
				vertices.append(flipped(positions, i))
				normals.append(flipped(directions, i))
			var arrays = []
			arrays.resize(Mesh.ARRAY_MAX)
			arrays[Mesh.ARRAY_VERTEX] = vertices
			arrays[Mesh.ARRAY_NORMAL] = normals
			mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
			var material = SpatialMaterial.new()
			var colour = sub_mesh["colour"]
			material.albedo_color = Color(colour[0], colour[1], colour[2])
			material.flags_vertex_lighting = true
			# Ours draws the leaves' both faces and culls the bark's back faces.
			if surface == 1:
				material.params_cull_mode = SpatialMaterial.CULL_DISABLED
			mesh.surface_set_material(surface, material)
			surface += 1
		meshes.append(mesh)
	var placed = []
	for prototype in range(meshes.size()):
		placed.append([])
	var count = trees.get_size() / 24
	for i in range(count):
		var x = trees.get_float()
		var y = trees.get_float()
		var z = trees.get_float()
		var width = trees.get_float()
		var height = trees.get_float()
		var prototype = int(trees.get_float())
		if prototype >= 0 and prototype < meshes.size():
			placed[prototype].append(Transform(Basis().scaled(Vector3(width, height, width)), Vector3(x, y, -z)))
	for prototype in range(meshes.size()):
		var multimesh = MultiMesh.new()
		multimesh.transform_format = MultiMesh.TRANSFORM_3D
		multimesh.mesh = meshes[prototype]
		multimesh.instance_count = placed[prototype].size()
		for i in range(placed[prototype].size()):
			multimesh.set_instance_transform(i, placed[prototype][i])
		var instance = MultiMeshInstance.new()
		instance.multimesh = multimesh
		add_child(instance)
	return true

# The quad ours makes from a grass texture: standing on its bottom edge, grey and
# transparent at the ground, facing up for the lighting.
func grass_quad():
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = PoolVector3Array([Vector3(-0.5, 0, 0), Vector3(-0.5, 1, 0), Vector3(0.5, 1, 0), Vector3(0.5, 0, 0)])
	arrays[Mesh.ARRAY_NORMAL] = PoolVector3Array([Vector3.UP, Vector3.UP, Vector3.UP, Vector3.UP])
	var grey = Color8(160, 160, 160, 0)
	arrays[Mesh.ARRAY_COLOR] = PoolColorArray([grey, Color(1, 1, 1, 1), Color(1, 1, 1, 1), grey])
	arrays[Mesh.ARRAY_TEX_UV] = PoolVector2Array([Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)])
	arrays[Mesh.ARRAY_INDEX] = PoolIntArray([0, 1, 2, 3, 2, 0])
	var mesh = ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	return mesh

func add_grass(folder):
	var texels = read_bytes(folder + "/grass_texture.bin")
	var patches = read_bytes(folder + "/grass.bin")
	if texels == null or patches == null:
		return false
	var image = Image.new()
	image.create_from_data(GRASS_TEXTURE, GRASS_TEXTURE, false, Image.FORMAT_RGBA8, texels.data_array)
	image.generate_mipmaps()
	var texture = ImageTexture.new()
	texture.create_from_image(image)
	var material = SpatialMaterial.new()
	material.albedo_texture = texture
	material.vertex_color_use_as_albedo = true
	material.params_use_alpha_scissor = true
	material.params_alpha_scissor_threshold = 0.375
	material.params_cull_mode = SpatialMaterial.CULL_DISABLED
	material.flags_vertex_lighting = true
	var quad = grass_quad()
	quad.surface_set_material(0, material)
	while patches.get_position() < patches.get_size():
		var bounds = []
		for i in range(6):
			bounds.append(patches.get_float())
		var count = patches.get_32()
		var multimesh = MultiMesh.new()
		multimesh.transform_format = MultiMesh.TRANSFORM_3D
		multimesh.color_format = MultiMesh.COLOR_8BIT
		multimesh.mesh = quad
		multimesh.instance_count = count
		for i in range(count):
			var values = []
			for j in range(9):
				values.append(patches.get_float())
			var across = flipped(values, 3)
			var up = flipped(values, 6)
			var out = across.cross(up).normalized() * across.length()
			multimesh.set_instance_transform(i, Transform(Basis(across, up, out), flipped(values, 0)))
			var r = patches.get_u8()
			var g = patches.get_u8()
			var b = patches.get_u8()
			var a = patches.get_u8()
			multimesh.set_instance_color(i, Color8(r, g, b, a))
		var instance = MultiMeshInstance.new()
		instance.multimesh = multimesh
		instance.visible = false
		add_child(instance)
		grass.append([Vector3(bounds[0], bounds[1], -bounds[5]), Vector3(bounds[3], bounds[4], -bounds[2]), instance])
	return true

# Ours draws a patch's grass while the camera is within the detail distance of its bounds.
func show_near_grass():
	var eye = camera.global_transform.origin
	var reach = DETAIL_DISTANCE * DETAIL_DISTANCE
	for patch in grass:
		var low = patch[0]
		var high = patch[1]
		var nearest = Vector3(clamp(eye.x, low.x, high.x), clamp(eye.y, low.y, high.y), clamp(eye.z, low.z, high.z))
		var near = eye.distance_squared_to(nearest) <= reach
		if patch[2].visible != near:
			patch[2].visible = near

# The clock starts with the first _process, before the first frame is drawn; each frame
# places the camera on the loop at its time (or frame) and stops once the loop is flown.
func _process(_delta):
	if frame == 0:
		started = OS.get_ticks_usec()
	var seconds = (OS.get_ticks_usec() - started) / 1000000.0
	var fraction = float(frame) / frames_wanted if frames_wanted > 0 else seconds / FLIGHT_SECONDS
	if fraction >= 1.0:
		print("frames_per_second %.2f" % (frame / seconds))
		print("frames %d" % frame)
		get_tree().quit()
		return
	TerrainMesh.place_on_loop(camera, flight, fraction)
	show_near_grass()
	frame += 1
