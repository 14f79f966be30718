# Runs orqpdd check on our sample models and on small descriptions written
# here, and checks exit codes and the report lines.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect name status pattern)
  execute_process(COMMAND ${ORQPDD} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "${name}: exit ${rc}, expected ${status}\n${out}${err}")
  endif()
  if(pattern AND NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: output does not match '${pattern}':\n${out}")
  endif()
endfunction()

file(WRITE ${WORK}/bad-line.pdd "*PDD-ORB:\n*Product: \"Test\"\n*DuplexDevice:\n*CustomDriverDither S: 0x\n")
file(WRITE ${WORK}/not-pdd.pdd "*PPD-Adobe: \"4.3\"\n")

expect(models 0 "^$" check ${MODELS}/quire30.pdd ${MODELS}/quire45c.pdd ${MODELS}/variants/quire30-vrx.pdd)
expect(bad-line 1 "bad-line.pdd:3: code 1: Error in [^\n]*bad-line.pdd at line 3\n[^\n]*bad-line.pdd:4: code 5: "
       check ${WORK}/bad-line.pdd)
expect(not-pdd 2 "not-pdd.pdd:0: code 2: Invalid PDD File" check ${WORK}/not-pdd.pdd)
expect(missing 2 "missing.pdd:0: code 4: Unable to open PDD File." check ${WORK}/missing.pdd)
expect(worst-wins 2 "" check ${WORK}/bad-line.pdd ${WORK}/missing.pdd ${MODELS}/quire30.pdd)
expect(no-files 2 "" check)
expect(no-command 2 "")
expect(unknown-command 2 "" dump-everything)
expect(help 0 "usage: orqpdd" --help)

# Inputs that cannot be read end in "FILE: reason" and exit 2, at once:
# no description or cache is read from a directory, a device or a FIFO.
function(expect_unreadable name reason)
  execute_process(COMMAND ${ORQPDD} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${reason}")
    message(FATAL_ERROR "${name}: exit ${rc}, expected 2 and '${reason}'\n${out}${err}")
  endif()
endfunction()
expect_unreadable(cache-directory "orqpdd: ${WORK}: is a directory" dump --cache ${WORK})
expect_unreadable(cache-device "orqpdd: /dev/zero: is not a regular file" dump --cache /dev/zero)
expect_unreadable(cache-missing "missing.bdd: No such file or directory" dump --cache ${WORK}/missing.bdd)
expect_unreadable(description-directory "orqpdd: ${WORK}: is a directory" dump ${WORK})
