# Sets one float parameter of a shader material CALLS times in every frame, the value
# counting up from 0, on a cube drawn with that material. Times each frame's loop: the
# first frame's alone, then BLOCKS blocks of FRAMES frames after WARMUP frames, and prints
# the first frame's milliseconds, the median and the best block's milliseconds per frame.
# Checks at the end that the material holds the last value set; the server build's dummy
# renderer keeps no parameters and draws nothing, so there the cube and the check are left
# out (the calls are made all the same).
extends SceneTree

var calls = int(OS.get_environment("CALLS"))
var warmup = int(OS.get_environment("WARMUP"))
var frames = int(OS.get_environment("FRAMES"))
var blocks = int(OS.get_environment("BLOCKS"))
var material
var frame = 0
var first_ms = 0.0
var block_ms = 0.0
var block_times = []

func _initialize():
	var shader = Shader.new()
	shader.code = "shader_type spatial;\nuniform float glow = 0.0;\nvoid fragment() { ALBEDO = vec3(glow); }\n"
	material = ShaderMaterial.new()
	material.shader = shader
	if OS.has_feature("Server"):
		return
	var cube = MeshInstance.new()
	cube.mesh = CubeMesh.new()
	cube.material_override = material
	root.add_child(cube)

func _idle(_delta):
	var start = OS.get_ticks_usec()
	for i in range(calls):
		material.set_shader_param("glow", float(i))
	var elapsed = (OS.get_ticks_usec() - start) / 1000.0
	if frame == 0:
		first_ms = elapsed
	elif frame >= warmup:
		block_ms += elapsed
		if (frame - warmup + 1) % frames == 0:
			block_times.append(block_ms / frames)
			block_ms = 0.0
			if block_times.size() == blocks:
				finish()
	frame += 1
	return false

func finish():
	if not OS.has_feature("Server") and material.get_shader_param("glow") != float(calls - 1):
		print("godot_error the material holds %s, not %d" % [str(material.get_shader_param("glow")), calls - 1])
		quit(1)
		return
	block_times.sort()
	print("godot_first_ms %f" % first_ms)
	print("godot_ms_per_frame %f" % block_times[block_times.size() / 2])
	print("godot_best_ms_per_frame %f" % block_times[0])
	quit(0)
