extends ImmediateGeometry

# Draws the same 2 000 vertex-coloured quads as Tools/bench/windowed/WindowedBench.cs
# (QuadStorm), unshaded, rebuilt every frame: a 50 x 40 grid over the whole screen, each
# quad two triangles. After a warm-up it counts the frames of the measured seconds, prints
# "frames_per_second <value>" and quits.

const COLUMNS = 50
const ROWS = 40
const WARM_UP_USEC = 1000000
const MEASURED_USEC = 5000000

var corners = []
var started = 0
var measure_start = -1
var frames = 0

func _ready():
	var material = SpatialMaterial.new()
	material.flags_unshaded = true
	material.vertex_color_use_as_albedo = true
	material_override = material
	# The screen spans 0..1 upwards and 0..4/3 across (640 x 480) to an orthographic camera.
	var camera = Camera.new()
	camera.projection = Camera.PROJECTION_ORTHOGONAL
	camera.size = 1.0
	camera.near = 0.1
	camera.far = 10.0
	camera.translation = Vector3(2.0 / 3.0, 0.5, 1.0)
	add_child(camera)
	camera.current = true
	for quad in range(COLUMNS * ROWS):
		var shade = quad / float(COLUMNS * ROWS)
		corners.append(Color(shade, 0, 1 - shade))
		corners.append(Color(0, shade, 1 - shade))
		corners.append(Color(1 - shade, shade, 0))
		corners.append(Color(1, 1, shade))
	started = OS.get_ticks_usec()

func _process(_delta):
	var width = (4.0 / 3.0) / COLUMNS
	var height = 1.0 / ROWS
	clear()
	begin(Mesh.PRIMITIVE_TRIANGLES)
	var corner = 0
	for row in range(ROWS):
		var bottom = row * height
		var top = bottom + height * 0.8
		for column in range(COLUMNS):
			var left = column * width
			var right = left + width * 0.8
			var a = Vector3(left, bottom, 0)
			var b = Vector3(right, bottom, 0)
			var c = Vector3(right, top, 0)
			var d = Vector3(left, top, 0)
			set_color(corners[corner]); add_vertex(a)
			set_color(corners[corner + 1]); add_vertex(b)
			set_color(corners[corner + 2]); add_vertex(c)
			set_color(corners[corner]); add_vertex(a)
			set_color(corners[corner + 2]); add_vertex(c)
			set_color(corners[corner + 3]); add_vertex(d)
			corner += 4
	end()
	var now = OS.get_ticks_usec()
	if measure_start < 0:
		if now - started >= WARM_UP_USEC:
			measure_start = now
			frames = 0
		return
	frames += 1
	if now - measure_start >= MEASURED_USEC:
		print("frames_per_second ", frames * 1000000.0 / (now - measure_start))
		get_tree().quit()
