// fontconfig keeps a small cache it never frees for a process that does not
// call FcFini; the shell cannot call it while other code may use fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
