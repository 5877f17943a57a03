// Keeps the library non-empty until the starter's classes land.
