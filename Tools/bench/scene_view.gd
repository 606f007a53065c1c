extends Reference

# The view of the comparisons' Godot scenes: a current camera of a 60 degree field of view
# at POSITION (Godot looks down -z), and an environment of a plain BACKGROUND colour with
# the AMBIENT light colour.

static func add_view(parent, position, background, ambient):
	var camera = Camera.new()
	camera.fov = 60
	camera.translation = position
	parent.add_child(camera)
	camera.current = true
	var environment = Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = background
	environment.ambient_light_color = ambient
	var world = WorldEnvironment.new()
	world.environment = environment
	parent.add_child(world)
