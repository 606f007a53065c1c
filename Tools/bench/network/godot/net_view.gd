# One networked node of the bench: the server sends its transform, clients take it.
extends Spatial


puppet func set_transform_from_server(value):
	transform = value
	get_tree().updates += 1
