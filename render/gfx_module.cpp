// liborqgfx.so: the graphics library.  Its entry points are added beside
// this file and listed in orqgfx.map.
