extends Node

# Ends the game in its first frame, as Tools/bench/quit-at-once/QuitAtOnce.cs does. With
# the project setting "quarn_bench/report_first_frame" it first prints when that frame's
# _process began, in microseconds since 1970 on the system clock (Godot reads it to the
# millisecond).
func _process(_delta):
	var now_ms = OS.get_system_time_msecs()
	if ProjectSettings.get_setting("quarn_bench/report_first_frame"):
		print("first_frame_unix_us ", now_ms * 1000)
	get_tree().quit()
