extends Control

# The same screen as Tools/bench/gui/GuiBench.cs: 1 000 Labels of 20 characters in a
# DynamicFont of DejaVu Sans Bold at 16 pixels, 20 columns 40 pixels apart and 50 rows 15
# pixels apart from the top left corner, and 100 TextureRects of one flat 32 x 32 texture,
# 10 columns 100 pixels apart and 10 rows 76 pixels apart, all drawn every frame. After a
# warm-up it counts the frames of the measured seconds and prints "frames_per_second
# <value>", "frames <count>" (every frame since the start, for counting draw calls a frame)
# and "draw_calls <value>" (the renderer's own count of 2D draw calls in the last frame),
# then quits.

const TEXTS = 1000
const TEXTURES = 100
const WARM_UP_USEC = 1000000
const MEASURED_USEC = 5000000

var started = 0
var measure_start = -1
var frames = 0
var all_frames = 0

func _ready():
	var data = DynamicFontData.new()
	data.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
	var font = DynamicFont.new()
	font.font_data = data
	font.size = 16
	var image = Image.new()
	image.create(32, 32, false, Image.FORMAT_RGBA8)
	image.fill(Color(0.2, 0.6, 0.9, 1))
	var texture = ImageTexture.new()
	texture.create_from_image(image, 0)
	for i in range(TEXTURES):
		var rect = TextureRect.new()
		rect.texture = texture
		rect.rect_position = Vector2((i % 10) * 100, (i / 10) * 76)
		add_child(rect)
	for i in range(TEXTS):
		var label = Label.new()
		label.add_font_override("font", font)
		label.text = "Label %04d of the UI" % i
		label.rect_position = Vector2((i % 20) * 40, (i / 20) * 15)
		add_child(label)
	VisualServer.set_default_clear_color(Color(0.1, 0.1, 0.2))
	started = OS.get_ticks_usec()

func _process(_delta):
	all_frames += 1
	var now = OS.get_ticks_usec() - started
	if measure_start < 0:
		if now >= WARM_UP_USEC:
			measure_start = now
		return
	frames += 1
	if now - measure_start >= MEASURED_USEC:
		print("frames_per_second %.2f" % (frames * 1000000.0 / (now - measure_start)))
		print("frames %d" % all_frames)
		print("draw_calls %d" % Performance.get_monitor(Performance.RENDER_2D_DRAW_CALLS_IN_FRAME))
		get_tree().quit()
