// The shell's entry point; the main window comes with its own classes.
int main() { return 0; }
