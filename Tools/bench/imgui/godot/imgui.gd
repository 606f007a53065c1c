extends Control

# The same GUI as Tools/bench/imgui/GUIBench.cs drawn from one Control's _draw: 1 000
# draw_string calls and 100 draw_style_box + draw_string pairs at the same rectangles in a
# DynamicFont of the same face and size, update() every frame; GUI_BENCH_CHANGING=1 gives
# 100 of the texts a new value every frame. GUI_BENCH_RETAINED=1 builds Label and Button
# nodes instead. After a warm-up GUI_BENCH_MODE chooses what it prints: "fps"
# frames_per_second over 5 s, "memory" peak_kb, the peak resident size after 10 000 frames,
# "draw_calls" "frames <count>" after 100 frames (every frame since the start), for counting
# draw calls a frame under apitrace.

const ProcessStats = preload("res://process_stats.gd")
const WARM_UP_USEC = 2000000
const MEASURED_USEC = 5000000
const DRAW_CALL_FRAMES = 100

var mode = "fps"
var changing = false
var retained = false
var font
var box
var texts = []
var started = 0
var measure_start = -1
var frames = 0
var labels = []

func _ready():
	mode = OS.get_environment("GUI_BENCH_MODE")
	if mode == "":
		mode = "fps"
	changing = OS.get_environment("GUI_BENCH_CHANGING") == "1"
	retained = OS.get_environment("GUI_BENCH_RETAINED") == "1"
	font = DynamicFont.new()
	var data = DynamicFontData.new()
	data.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
	font.font_data = data
	font.size = 12
	box = StyleBoxFlat.new()
	box.bg_color = Color(0.3, 0.3, 0.3, 1)
	rect_size = Vector2(1024, 768)
	for i in range(1000):
		texts.append("Label %d" % i)
	if retained:
		for i in range(1000):
			var label = Label.new()
			label.rect_position = Vector2((i % 20) * 50, (i / 20) * 12)
			label.rect_size = Vector2(50, 12)
			label.add_font_override("font", font)
			label.text = texts[i]
			add_child(label)
			labels.append(label)
		for i in range(100):
			var button = Button.new()
			button.rect_position = Vector2((i % 10) * 100, 620 + (i / 10) * 14)
			button.rect_size = Vector2(98, 14)
			button.add_font_override("font", font)
			button.text = "Button %d" % i
			add_child(button)
	started = OS.get_ticks_usec()

func _draw():
	if retained:
		return
	for i in range(1000):
		draw_string(font, Vector2((i % 20) * 50, (i / 20) * 12 + 10), texts[i])
	for i in range(100):
		var r = Rect2((i % 10) * 100, 620 + (i / 10) * 14, 98, 14)
		draw_style_box(box, r)
		draw_string(font, r.position + Vector2(4, 11), "Button %d" % i)

func _process(_delta):
	frames += 1
	if changing:
		for i in range(100):
			texts[i] = "Changing %d %d" % [i, Engine.get_frames_drawn()]
			if retained:
				labels[i].text = texts[i]
	if not retained:
		update()
	var now = OS.get_ticks_usec()
	if mode == "memory":
		if frames == 10000:
			print("peak_kb %d" % ProcessStats.peak_resident_kilobytes())
			get_tree().quit()
		return
	if mode == "draw_calls":
		if frames == DRAW_CALL_FRAMES:
			print("frames %d" % frames)
			get_tree().quit()
		return
	if measure_start < 0 and now - started >= WARM_UP_USEC:
		measure_start = now
		frames = 0
	elif measure_start >= 0 and now - measure_start >= MEASURED_USEC:
		print("frames_per_second %.2f" % (frames * 1000000.0 / (now - measure_start)))
		get_tree().quit()
