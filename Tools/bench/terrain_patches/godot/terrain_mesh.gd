# What the terrain scenes share (terrain_patches.gd and terrain/godot/terrain.gd): the
# terrain of Benchmarks/Runtime/Terrain/TerrainFlightScene.h as one MeshInstance: its
# 513 x 513 heights as a grid of 1024 x 1024 units, each cell split along the diagonal our
# patches split it by, vertex normals from the heights' differences, the splat layers baked
# into the albedo texture (the terrain data's base map), lit at the vertices; the camera,
# the ambient light and the sun the programs use; and the camera placed on the flight.
# The files come from the programs' --write-godot: heights.bin, colours.bin, flight.bin.
#
# Our engine's z runs the other way: a point (x, y, z) of ours is (x, y, -z) here.

const RESOLUTION = 513
const SIZE = 1024.0
const BASE_MAP = 512

# The file's first count floats; null when it cannot be read.
static func read_floats(path, count):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		printerr("cannot read " + path)
		return null
	var values = PoolRealArray()
	values.resize(count)
	for i in range(count):
		values[i] = file.get_float()
	file.close()
	return values

# The poses of flight.bin, six floats each; null when it cannot be read.
static func read_flight(folder):
	var file = File.new()
	if file.open(folder + "/flight.bin", File.READ) != OK:
		printerr("cannot read " + folder + "/flight.bin")
		return null
	var count = int(file.get_len() / 24)
	file.close()
	return read_floats(folder + "/flight.bin", count * 6)

# The terrain's MeshInstance; null when its files cannot be read.
static func build(folder):
	var heights = read_floats(folder + "/heights.bin", RESOLUTION * RESOLUTION)
	var file = File.new()
	if heights == null or file.open(folder + "/colours.bin", File.READ) != OK:
		return null
	var colours = file.get_buffer(BASE_MAP * BASE_MAP * 4)
	file.close()

	var step = SIZE / (RESOLUTION - 1)
	var count = RESOLUTION * RESOLUTION
	var vertices = PoolVector3Array()
	var normals = PoolVector3Array()
	var uvs = PoolVector2Array()
	vertices.resize(count)
	normals.resize(count)
	uvs.resize(count)
	for z in range(RESOLUTION):
		for x in range(RESOLUTION):
			var i = z * RESOLUTION + x
			vertices[i] = Vector3(x * step, heights[i], -z * step)
			var left = heights[i - 1] if x > 0 else heights[i]
			var right = heights[i + 1] if x < RESOLUTION - 1 else heights[i]
			var below = heights[i - RESOLUTION] if z > 0 else heights[i]
			var above = heights[i + RESOLUTION] if z < RESOLUTION - 1 else heights[i]
			normals[i] = Vector3(left - right, 2.0 * step, above - below).normalized()
			# The base map's rows run along our z, the first row at z = 0.
			uvs[i] = Vector2(float(x) / (RESOLUTION - 1), float(z) / (RESOLUTION - 1))
	var cells = RESOLUTION - 1
	var indices = PoolIntArray()
	indices.resize(cells * cells * 6)
	var k = 0
	for z in range(cells):
		for x in range(cells):
			var a = z * RESOLUTION + x
			var b = a + 1
			var c = a + RESOLUTION
			var d = c + 1
			# Split from (x, z) to (x + 1, z + 1), clockwise seen from above as Godot's
			# front faces are.
			indices[k] = a
			indices[k + 1] = c
			indices[k + 2] = d
			indices[k + 3] = a
			indices[k + 4] = d
			indices[k + 5] = b
			k += 6
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_TEX_UV] = uvs
	arrays[Mesh.ARRAY_INDEX] = indices
	var mesh = ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)

	var image = Image.new()
	image.create_from_data(BASE_MAP, BASE_MAP, false, Image.FORMAT_RGBA8, colours)
	image.generate_mipmaps()
	var texture = ImageTexture.new()
	texture.create_from_image(image)
	var material = SpatialMaterial.new()
	material.albedo_texture = texture
	material.flags_vertex_lighting = true
	var instance = MeshInstance.new()
	instance.mesh = mesh
	instance.material_override = material
	return instance

# The camera (60 degrees, 0.3 to 1500), the sky colour, the ambient light and the sun, added
# to parent; the camera is current.
static func add_view(parent):
	var camera = Camera.new()
	camera.fov = 60
	camera.near = 0.3
	camera.far = 1500
	parent.add_child(camera)
	camera.current = true
	var environment = Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = Color(0.5, 0.6, 0.8)
	environment.ambient_light_color = Color(0.5, 0.5, 0.55)
	var world = WorldEnvironment.new()
	world.environment = environment
	parent.add_child(world)
	var sun = DirectionalLight.new()
	sun.light_color = Color(0.8, 0.8, 0.7)
	sun.rotation_degrees = Vector3(-51.57, 0, 0)
	parent.add_child(sun)
	return camera

# The camera at the flight's pose index.
static func place(camera, flight, index):
	var j = index * 6
	var position = Vector3(flight[j], flight[j + 1], -flight[j + 2])
	var ahead = Vector3(flight[j + 3], flight[j + 4], -flight[j + 5])
	camera.look_at_from_position(position, ahead, Vector3.UP)

# The camera at a fraction of the loop the flight's poses sample evenly, between the two
# nearest poses.
static func place_on_loop(camera, flight, fraction):
	var samples = flight.size() / 6
	var at = fraction * samples
	var i = int(floor(at)) % samples
	var j = (i + 1) % samples
	var t = at - floor(at)
	var position = Vector3(flight[i * 6], flight[i * 6 + 1], -flight[i * 6 + 2]).linear_interpolate(
		Vector3(flight[j * 6], flight[j * 6 + 1], -flight[j * 6 + 2]), t)
	var ahead = Vector3(flight[i * 6 + 3], flight[i * 6 + 4], -flight[i * 6 + 5]).linear_interpolate(
		Vector3(flight[j * 6 + 3], flight[j * 6 + 4], -flight[j * 6 + 5]), t)
	camera.look_at_from_position(position, ahead, Vector3.UP)
