// Keeps the library non-empty until the directory classes land.
