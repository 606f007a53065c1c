# Plays the video-only Ogg Theora movie MOVIE in a VideoPlayer for RUN_SECONDS seconds at
# 60 frames a second in low-processor mode, then quits; with MOVIE empty it only idles as
# long.
extends SceneTree

var started_msec = 0
var seconds = 0.0
var player = null

func _init():
	Engine.target_fps = 60
	OS.low_processor_usage_mode = true
	seconds = float(OS.get_environment("RUN_SECONDS"))
	var movie = OS.get_environment("MOVIE")
	if movie != "":
		var stream = VideoStreamTheora.new()
		stream.set_file(movie)
		player = VideoPlayer.new()
		player.stream = stream
		root.add_child(player)
		player.play()
	started_msec = OS.get_ticks_msec()

func _idle(_delta):
	if OS.get_ticks_msec() - started_msec >= seconds * 1000.0:
		if player != null and not player.is_playing():
			print("the movie stopped early")
			quit(1)
		else:
			quit(0)
	return false
