// kiv-bench-versioned-platform.exe: the platform copy that the decision's
// machine puts beside the library. The decision only reads its version
// resource; it never runs.
int main() { return 0; }
