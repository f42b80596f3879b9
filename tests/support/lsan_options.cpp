// Fontconfig keeps a pattern of the first font lookup a shown window makes (inside the library,
// once per process); that is no leak of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
