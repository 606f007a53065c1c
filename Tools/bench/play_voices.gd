# Plays VOICES looping AudioStreamPlayers of the Ogg Vorbis file OGG for RUN_SECONDS seconds at
# 60 frames a second, then quits; with VOICES=0 it only idles as long.
extends SceneTree

var started_msec = 0
var seconds = 0.0

func _init():
	Engine.target_fps = 60
	seconds = float(OS.get_environment("RUN_SECONDS"))
	var voices = int(OS.get_environment("VOICES"))
	var file = File.new()
	if file.open(OS.get_environment("OGG"), File.READ) != OK:
		print("cannot open the Ogg file")
		quit(1)
		return
	var stream = AudioStreamOGGVorbis.new()
	stream.data = file.get_buffer(file.get_len())
	file.close()
	stream.loop = true
	for i in range(voices):
		var player = AudioStreamPlayer.new()
		player.stream = stream
		player.autoplay = true
		root.add_child(player)
	started_msec = OS.get_ticks_msec()

func _idle(_delta):
	if OS.get_ticks_msec() - started_msec >= seconds * 1000.0:
		quit(0)
	return false
