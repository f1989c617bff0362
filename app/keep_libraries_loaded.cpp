// Built into the show only under the sanitizers. The X11 and OpenGL stack
// unloads its drivers (dlclose) before the process ends, and the leak
// checker then cannot name the library a small allocation of theirs came
// from, so the suppressions for system libraries cannot match it. Keeping
// every library loaded until exit keeps their names in the report.
extern "C" int dlclose(void*) { return 0; }
