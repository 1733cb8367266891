# The program of the installed README's "Loading at run time" section, as a
# user copies it: cut from the README, compiled against the installed header
# with every warning an error, put beside the installed DLL and platform, and
# run. It must load the DLL, take all ten functions by the header's pointer
# types, start the platform and get command 1 answered.
#
#   cmake -DKIV_BUILD_DIR=... -DKIV_WORK_DIR=... -DKIV_CONFIG=...
#         -DKIV_C_COMPILER=... -DKIV_RUN=<emulator or empty>
#         -P readme_program_check.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/install_into_prefix.cmake)

# The one C code block that holds a whole program. The text is searched with
# string(FIND), never made a list: C code is full of semicolons.
file(READ "${prefix}/README.md" rest)
set(program "")
while(TRUE)
  string(FIND "${rest}" "\n```c\n" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR body "${open} + 6")
  string(SUBSTRING "${rest}" ${body} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "a C code block of the README is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} block)
  string(SUBSTRING "${rest}" ${close} -1 rest)
  string(FIND "${block}" "int main(void)" main)
  if(NOT main EQUAL -1)
    if(NOT program STREQUAL "")
      message(FATAL_ERROR "the README has more than one C program")
    endif()
    set(program "${block}\n")
  endif()
endwhile()
if(program STREQUAL "")
  message(FATAL_ERROR "the README has no C code block with a main function")
endif()
set(source "${KIV_WORK_DIR}/readme_program.c")
file(WRITE "${source}" "${program}")

set(program_file "${prefix}/bin/readme_program.exe")
execute_process(COMMAND ${KIV_C_COMPILER} -std=c11 -Wall -Wextra -pedantic -Werror
    -I "${prefix}/include" "${source}" -o "${program_file}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the README's program does not compile (${result}):\n${output}")
endif()

# The platform leaves soon after the program's ClientUninit, not 10 s later.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "KIV_PLATFORM_OPTIONS=idle-exit-ms=200"
    ${KIV_RUN} "${program_file}"
  WORKING_DIRECTORY "${KIV_WORK_DIR}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(NOT result EQUAL 0 OR NOT output MATCHES "ClientCommand1: 0x00000000")
  message(FATAL_ERROR "the README's program exited with ${result}:\n${output}")
endif()
message(STATUS "${output}")
