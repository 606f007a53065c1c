# The figures of this process that the Godot benchmark scripts report, read from /proc:
# const ProcessStats = preload("res://process_stats.gd"), then ProcessStats.<function>().

# User and system time of the calling thread in clock ticks.
static func thread_cpu_ticks():
	var file = File.new()
	if file.open("/proc/thread-self/stat", File.READ) != OK:
		return 0
	var stat = file.get_as_text()
	file.close()
	var fields = stat.substr(stat.find_last(")") + 2).split(" ")
	return int(fields[11]) + int(fields[12])

static func clock_ticks_per_second():
	var output = []
	if OS.execute("getconf", ["CLK_TCK"], true, output) == 0 and output.size() > 0:
		return int(output[0].strip_edges())
	return 100

# The process's peak resident memory in kilobytes.
static func peak_resident_kilobytes():
	var file = File.new()
	if file.open("/proc/self/status", File.READ) != OK:
		return 0
	var status = file.get_as_text()
	file.close()
	for line in status.split("\n"):
		if line.begins_with("VmHWM:"):
			return int(line.substr(6).strip_edges().split(" ")[0])
	return 0
