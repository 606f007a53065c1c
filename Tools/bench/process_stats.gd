# The figures of this process that the Godot benchmark scripts report, read from /proc:
# const ProcessStats = preload("res://process_stats.gd"), then ProcessStats.<function>().

# The whole text of a file, or "" when it cannot be opened.
static func read_text(path):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		return ""
	var text = file.get_as_text()
	file.close()
	return text

# User and system time of the calling thread in clock ticks.
static func thread_cpu_ticks():
	var stat = read_text("/proc/thread-self/stat")
	if stat.empty():
		return 0
	var fields = stat.substr(stat.find_last(")") + 2).split(" ")
	return int(fields[11]) + int(fields[12])

static func clock_ticks_per_second():
	var output = []
	if OS.execute("getconf", ["CLK_TCK"], true, output) == 0 and output.size() > 0:
		return int(output[0].strip_edges())
	return 100

# The process's peak resident memory in kilobytes.
static func peak_resident_kilobytes():
	for line in read_text("/proc/self/status").split("\n"):
		if line.begins_with("VmHWM:"):
			return int(line.substr(6).strip_edges().split(" ")[0])
	return 0
