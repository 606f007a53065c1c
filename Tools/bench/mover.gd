# A node that moves itself a little along x every frame.
extends Spatial

func _process(_delta):
	translation += Vector3(0.001, 0, 0)
