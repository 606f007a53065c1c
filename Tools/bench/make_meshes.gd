# Builds the meshes of the mesh load comparison and saves them in Godot's binary resource
# format to MESHES: a mesh library of COUNT cube meshes, each its own ArrayMesh of 24
# vertices (four per face) with normals and UVs and 12 indexed triangles, edge length 1.
extends SceneTree

func _init():
	var count = int(OS.get_environment("COUNT"))
	var library = MeshLibrary.new()
	for i in range(count):
		var mesh = ArrayMesh.new()
		mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, cube_arrays())
		library.create_item(i)
		library.set_item_mesh(i, mesh)
	var result = ResourceSaver.save(OS.get_environment("MESHES"), library)
	quit(0 if result == OK else 1)

func cube_arrays():
	var vertices = PoolVector3Array()
	var normals = PoolVector3Array()
	var uvs = PoolVector2Array()
	var indices = PoolIntArray()
	for normal in [Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)]:
		var u = Vector3(normal.y, normal.z, normal.x)
		var v = normal.cross(u)
		var first = vertices.size()
		for corner in [Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)]:
			vertices.append((normal + u * corner.x + v * corner.y) * 0.5)
			normals.append(normal)
			uvs.append((corner + Vector2(1, 1)) * 0.5)
		for corner in [0, 1, 2, 0, 2, 3]:
			indices.append(first + corner)
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_TEX_UV] = uvs
	arrays[Mesh.ARRAY_INDEX] = indices
	return arrays
