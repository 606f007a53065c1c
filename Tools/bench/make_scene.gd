# Builds the level of the load comparison as a Godot scene and saves it in Godot's binary
# scene format to SCENE: ENTITIES spatial nodes (the counterpart of a game object with its
# transform) in groups of a root and 99 children, under one scene root.
extends SceneTree

const GROUP_SIZE = 100

func _init():
	var count = int(OS.get_environment("ENTITIES"))
	var root = Spatial.new()
	root.name = "Level"
	var group = null
	for i in range(count):
		var node = Spatial.new()
		node.name = "Object%d" % i
		node.translation = Vector3(i % GROUP_SIZE, 0, i / GROUP_SIZE)
		if i % GROUP_SIZE == 0:
			root.add_child(node)
			group = node
		else:
			group.add_child(node)
		node.owner = root
	var packed = PackedScene.new()
	if packed.pack(root) != OK:
		print("pack failed")
		quit(1)
		return
	var result = ResourceSaver.save(OS.get_environment("SCENE"), packed)
	root.free()
	quit(0 if result == OK else 1)
