# Builds a scene of NODES spatial nodes (a root and its children, each with its own
# transform) and saves it in Godot's binary scene format to SCENE.
extends SceneTree

func _init():
	var count = int(OS.get_environment("NODES"))
	var root = Spatial.new()
	root.name = "Root"
	for i in range(count - 1):
		var node = Spatial.new()
		node.name = "Node%d" % i
		node.translation = Vector3(i, 1, -2)
		root.add_child(node)
		node.owner = root
	var packed = PackedScene.new()
	if packed.pack(root) != OK:
		print("pack failed")
		quit(1)
		return
	var result = ResourceSaver.save(OS.get_environment("SCENE"), packed)
	root.free()
	quit(0 if result == OK else 1)
