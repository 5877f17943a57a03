// Keeps the library non-empty until the output classes land.
