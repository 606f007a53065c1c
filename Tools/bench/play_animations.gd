# Builds CHARACTERS characters of 20 bones, each with an AnimationPlayer holding two looping
# 2-second animations of a position and rotation track per bone (60 keys each, the same
# values as ours), playing the first and cross-fading to the second over the whole run;
# then times FRAMES frames after WARMUP frames, back to back, and prints the wall time per
# frame as "frame_us <microseconds>". With CHARACTERS=0 it measures the empty frame.
extends SceneTree

const BONES = 20
const KEYS = 60
const LENGTH = 2.0

var frame = 0
var warmup = 30
var frames = 300
var start_usec = 0

func make_animation(phase):
	var animation = Animation.new()
	animation.length = LENGTH
	animation.loop = true
	for b in range(BONES):
		var track = animation.add_track(Animation.TYPE_TRANSFORM)
		animation.track_set_path(track, "Bone%d" % b)
		for k in range(KEYS):
			var t = LENGTH * k / (KEYS - 1)
			var angle = sin(t * 3.0 + phase + b) * 0.5
			animation.transform_track_insert_key(track, t, Vector3(angle, b, 0), Quat(0, sin(angle), 0, cos(angle)), Vector3(1, 1, 1))
	return animation

func _init():
	Engine.target_fps = 0
	var characters = int(OS.get_environment("CHARACTERS"))
	frames = int(OS.get_environment("FRAMES"))
	warmup = int(OS.get_environment("WARMUP"))
	var walk = make_animation(0.0)
	var run = make_animation(1.0)
	for c in range(characters):
		var character = Spatial.new()
		for b in range(BONES):
			var bone = Spatial.new()
			bone.name = "Bone%d" % b
			character.add_child(bone)
		var player = AnimationPlayer.new()
		player.add_animation("Walk", walk)
		player.add_animation("Run", run)
		character.add_child(player)
		root.add_child(character)
		player.root_node = NodePath("..")
		player.play("Walk")
		# A blend that lasts the whole run keeps both animations blending.
		player.play("Run", 1.0e6)

func _idle(_delta):
	frame += 1
	if frame == warmup:
		start_usec = OS.get_ticks_usec()
	elif frame == warmup + frames:
		print("frame_us %f" % ((OS.get_ticks_usec() - start_usec) / float(frames)))
		# The first bone's pose shows that the players animate.
		if root.get_child_count() > 0:
			print("first_bone_x %f" % root.get_child(0).get_node("Bone0").translation.x)
		quit(0)
	return false
