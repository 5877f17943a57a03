// Keeps the library non-empty until the shell's classes land.
