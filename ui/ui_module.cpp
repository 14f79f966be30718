// liborqui.so: the printer interface library.  Its entry points are added
// beside this file and listed in orqui.map.
