# Decodes the three benchmark images of FOLDER (rgb.png, rgba.png, photo.jpg) REPS times
# each with Image.load_png_from_buffer / load_jpg_from_buffer into a new Image, the bytes
# read once beforehand, and prints "decode <file> <ms of each decode...>"; the first
# decode of each file is the process's first.
extends SceneTree

func _init():
	var folder = OS.get_environment("FOLDER")
	var reps = int(OS.get_environment("REPS"))
	for name in ["rgb.png", "rgba.png", "photo.jpg"]:
		var file = File.new()
		if file.open(folder + "/" + name, File.READ) != OK:
			print("godot_error cannot open %s" % name)
			quit(1)
			return
		var bytes = file.get_buffer(file.get_len())
		file.close()
		var line = "decode " + name
		for i in range(reps):
			var start = OS.get_ticks_usec()
			var image = Image.new()
			var err
			if name.ends_with(".png"):
				err = image.load_png_from_buffer(bytes)
			else:
				err = image.load_jpg_from_buffer(bytes)
			var done = OS.get_ticks_usec()
			if err != OK or image.get_width() != 1024:
				print("godot_error %s did not decode" % name)
				quit(1)
				return
			line += " %.3f" % ((done - start) / 1000.0)
		print(line)
	quit(0)
