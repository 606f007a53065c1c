extends Reference

# The frame counting of the comparisons' Godot scenes: a warm-up, then a measured span, both
# on the clock from when the counter is made (at the end of the scene's _ready). The scene
# calls tick() once a frame from _process: it answers WARMING_UP until the warm-up is over,
# STARTED on the frame that ends it (that frame is not counted), then MEASURING, counting
# that frame. finished() tells when the measured span is over and report() gives the line
# "frames_per_second <value>" that the comparison scripts read.

const WARMING_UP = 0
const STARTED = 1
const MEASURING = 2

var warm_up_usec = 0
var measured_usec = 0
var started = 0
var measure_start = -1
var now = 0
var frames = 0

func _init(warm_up, measured):
	warm_up_usec = warm_up
	measured_usec = measured
	started = OS.get_ticks_usec()

func tick():
	now = OS.get_ticks_usec() - started
	if measure_start < 0:
		if now >= warm_up_usec:
			measure_start = now
			return STARTED
		return WARMING_UP
	frames += 1
	return MEASURING

func finished():
	return measure_start >= 0 and now - measure_start >= measured_usec

func report():
	return "frames_per_second %.2f" % (frames * 1000000.0 / (now - measure_start))
