// The font library keeps its caches for the life of the process; the sanitizer build's leak
// check would report them at exit, and they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
