# Packs the binary scene at SCENE (written by make_scene.gd) into the resource pack PCK as
# "res://prefab.scn", untimed, for the bundle load comparison.
extends SceneTree

func _init():
	var packer = PCKPacker.new()
	if packer.pck_start(OS.get_environment("PCK")) != OK:
		print("godot_error cannot start the pack")
		quit(1)
		return
	if packer.add_file("res://prefab.scn", OS.get_environment("SCENE")) != OK:
		print("godot_error cannot add the scene")
		quit(1)
		return
	quit(0 if packer.flush(false) == OK else 1)
