extends Spatial

# The terrain of Benchmarks/Runtime/Terrain/TerrainPatchFrameRate.cpp as one MeshInstance
# (terrain_mesh.gd), lit at the vertices by the same ambient light and sun. The camera
# flies the same frames. The files come from "TerrainPatchFrameRate --write-godot" in the
# folder TERRAIN_PATCHES_DATA: heights.bin, colours.bin and flight.bin. Every frame of the
# flight is timed, the first ones too; then it prints "frames_per_second <value>" and quits.

const TerrainMesh = preload("res://terrain_mesh.gd")

var camera
var flight = PoolRealArray()
var frames = 0
var frame = 0
var started = 0

func _ready():
	var folder = OS.get_environment("TERRAIN_PATCHES_DATA")
	var terrain = TerrainMesh.build(folder)
	flight = TerrainMesh.read_flight(folder)
	if terrain == null or flight == null:
		get_tree().quit(1)
		return
	frames = flight.size() / 6
	add_child(terrain)
	camera = TerrainMesh.add_view(self)
	TerrainMesh.place(camera, flight, 0)

# Frame 0 is placed in _ready; the clock starts with the first _process, before the first
# frame of the flight is drawn, and stops when the last one has been.
func _process(_delta):
	if frame == 0:
		started = OS.get_ticks_usec()
	elif frame == frames:
		var seconds = (OS.get_ticks_usec() - started) / 1000000.0
		print("frames_per_second %.2f" % (frames / seconds))
		get_tree().quit()
		return
	frame += 1
	if frame < frames:
		TerrainMesh.place(camera, flight, frame)
