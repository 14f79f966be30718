# Runs orqpdd check on our sample models and on small descriptions written
# here, and checks exit codes and the report lines.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(input /dev/null)
function(expect name status pattern)
  execute_process(COMMAND ${ORQPDD} ${ARGN} INPUT_FILE ${input} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "${name}: exit ${rc}, expected ${status}\n${out}${err}")
  endif()
  if(pattern AND NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: output does not match '${pattern}':\n${out}")
  endif()
endfunction()

file(WRITE ${WORK}/bad-line.pdd "*PDD-ORB:\n*Product: \"Test\"\n*DuplexDevice:\n*CustomDriverDither S: 0x\n")
file(WRITE ${WORK}/not-pdd.pdd "*PPD-Adobe: \"4.3\"\n")

expect(models 0 "" check ${MODELS}/quire30.pdd ${MODELS}/quire45c.pdd ${MODELS}/variants/quire30-vrx.pdd)
expect(bad-line 1 "bad-line.pdd:3: code 1: Error in [^\n]*bad-line.pdd at line 3\n[^\n]*bad-line.pdd:4: code 5: "
       check ${WORK}/bad-line.pdd)
expect(not-pdd 2 "not-pdd.pdd:0: code 2: Invalid PDD File" check ${WORK}/not-pdd.pdd)
expect(missing 2 "missing.pdd:0: code 4: Unable to open PDD File." check ${WORK}/missing.pdd)
expect(worst-wins 2 "" check ${WORK}/bad-line.pdd ${WORK}/missing.pdd ${MODELS}/quire30.pdd)
expect(no-files 2 "" check)
expect(no-command 2 "")
expect(unknown-command 2 "" dump-everything)
expect(help 0 "usage: orqpdd" --help)

# A clean description says so, unless -q; warnings keep the exit status 0
# unless --strict.
set(good "*PDD-ORB:\n*Product: \"Test\"\n*Resolution 600dpi: \"r\"\n*DefaultResolution: 600dpi\n")
string(APPEND good "*PageSize A4: \"A4\"\n*PaperDimension A4: \"595.3 841.9\"\n*DefaultPageSize: A4\n")
string(APPEND good "*InputSlot Upper: 1\n*DefaultInputSlot: Upper\n")
file(WRITE ${WORK}/good.pdd "${good}")
expect(ok 0 "^[^\n]*good.pdd: ok\n$" check ${WORK}/good.pdd)
expect(quiet 0 "^$" check -q ${WORK}/good.pdd)
set(input ${WORK}/good.pdd)
expect(stdin 0 "^-: ok\n$" check -)
set(input /dev/null)

file(WRITE ${WORK}/mistakes.pdd "${good}*DuplexDevce: True\n*DefaultOutputBin: Nowhere\n*OutputBin Up: 1\n"
     "*Throughput: fast\n*PageSize B5/B5: \"JB5\"\n*PaperDimension B5: \"500 700\"\n"
     "*ColorMap Natural: \"@PJL SET RENDERMODE=NATURAL\"\n*DefaultPageSize: B6\n")
set(warned "mistakes.pdd:10: warning: unknown keyword '\\*DuplexDevce'[^\n]*\n")
string(APPEND warned "[^\n]*mistakes.pdd:13: warning: '\\*Throughput' takes 1 whole number, not 'fast'\n")
string(APPEND warned "[^\n]*mistakes.pdd:14: warning: paper 'B5' is sent as 'JB5'[^\n]*\n")
string(APPEND warned "[^\n]*mistakes.pdd:16: warning: '\\*ColorMap' takes 1 whole number[^\n]*\n")
string(APPEND warned "[^\n]*mistakes.pdd:11: warning: '\\*DefaultOutputBin: Nowhere' names no '\\*OutputBin' entry\n")
string(APPEND warned "[^\n]*mistakes.pdd:17: warning: '\\*DefaultPageSize: B6' names no '\\*PageSize' entry\n$")
expect(warnings 0 "${warned}" check ${WORK}/mistakes.pdd)
expect(strict 1 "${warned}" check --strict ${WORK}/mistakes.pdd)
expect(unknown-option 2 "" check --strikt ${WORK}/good.pdd)

# A missing include is an error at the include line, with the system's
# reason; an error inside an included file carries that file's own line.
file(WRITE ${WORK}/lost.pdd "${good}*Include: \"nowhere.pdd\"\n")
expect(missing-include 1 "lost.pdd:10: error: cannot include 'nowhere.pdd': No such file or directory\n"
       check ${WORK}/lost.pdd)
file(WRITE ${WORK}/part.pdd "*PDD-ORB:\n*%% comment\n*CustomDriverDither S: 0x\n")
file(WRITE ${WORK}/whole.pdd "${good}\n\n\n\n*Include: part.pdd\n")
expect(included-line 1 "part.pdd:3: code 5: " check ${WORK}/whole.pdd)

# What an installation refuses, check refuses too.
string(ASCII 1 one)
file(WRITE ${WORK}/garbage.pdd "*PDD-ORB: 1.0\n${one}${one}${one} not a description\n")
expect(does-not-compile 1 "garbage.pdd: error: the driver cannot compile it" check ${WORK}/garbage.pdd)
expect(version 0 "^orqpdd [0-9]" --version)
expect(unknown-tool-option 2 "" --frobnicate)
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
