// liborqspool.so: the job library.  Its entry points are added beside this
// file and listed in orqspool.map.
