extends Node

# Prints "first_frame_unix_us <time>" once the first frame was drawn and its buffers
# swapped (the visual server's "frame_post_draw"), then quits. Godot reads the system
# clock to the millisecond.

func _ready():
	VisualServer.connect("frame_post_draw", self, "_on_frame_drawn", [], CONNECT_ONESHOT)

func _on_frame_drawn():
	print("first_frame_unix_us ", OS.get_system_time_msecs() * 1000)
	get_tree().quit()
