# The kivctl of this tree and the kivctl of the other bitness, given the same
# commands, write the same bytes: installers of either bitness edit one
# install history and one use-Kiv file that both libraries read.
#
#   cmake -DKIV_RUN=<emulator or empty> -DKIV_HOST_DRIVE=<Z: or empty>
#         -DKIVCTL=this.exe -DOTHER_KIVCTL=other.exe -DKIV_WORK_DIR=...
#         -P same_files_check.cmake
#
# Each program works in a folder of its own; after every command the two
# folders must hold the same files with the same bytes.

foreach(variable KIVCTL OTHER_KIVCTL KIV_WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "same_files_check: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${OTHER_KIVCTL}")
  message(FATAL_ERROR "same_files_check: ${OTHER_KIVCTL} was not built (build the other bitness's tree first)")
endif()

# Paths recorded in the files; they need not exist. Differently spelt
# paths of one package meet in one record.
set(package_a "C:\\Kiv\\2.5\\KivPlatform.exe")
set(package_b "C:/KIV/Packages/3.0/kivplatform.EXE")
set(source "C:\\Setup Files\\Kiv\\KivPlatform.exe")
# One command a line, its words separated by "|"; @DIR@ is the program's
# own folder as Windows sees it.
set(commands
  "history|add|--dest|${package_a}|--version|2.5.0.0|--components|hux,olmy|--source|${source}|--file|@DIR@\\KivInstallHistory.dat"
  "history|add|--dest|${package_b}|--version|3|--components|0xF|--file|@DIR@\\KivInstallHistory.dat"
  "history|add|--dest|c:/kiv/2.5/KIVPLATFORM.exe|--version|2.6.1|--source|${source}|--source|C:\\Other\\KivPlatform.exe|--file|@DIR@\\KivInstallHistory.dat"
  "history|remove|--dest|C:\\KIV\\Packages\\3.0\\KivPlatform.exe|--file|@DIR@\\KivInstallHistory.dat"
  "use-kiv|write|@DIR@\\UseKiv.dat|${package_a}")

file(REMOVE_RECURSE "${KIV_WORK_DIR}")
set(programs this other)
set(program_this "${KIVCTL}")
set(program_other "${OTHER_KIVCTL}")
foreach(program IN LISTS programs)
  set(dir_${program} "${KIV_WORK_DIR}/${program}")
  file(MAKE_DIRECTORY "${dir_${program}}")
  string(REPLACE "/" "\\" windows_dir_${program} "${KIV_HOST_DRIVE}${dir_${program}}")
endforeach()

set(step 0)
foreach(command IN LISTS commands)
  math(EXPR step "${step} + 1")
  foreach(program IN LISTS programs)
    string(REPLACE "@DIR@" "${windows_dir_${program}}" arguments "${command}")
    string(REPLACE "|" ";" arguments "${arguments}")
    execute_process(COMMAND ${KIV_RUN} "${program_${program}}" ${arguments}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "step ${step}: ${program_${program}} ${arguments} exited with ${result}:\n${output}")
    endif()
  endforeach()
  file(GLOB written RELATIVE "${dir_this}" "${dir_this}/*")
  file(GLOB written_other RELATIVE "${dir_other}" "${dir_other}/*")
  if(NOT written STREQUAL written_other OR NOT written)
    message(FATAL_ERROR "step ${step} (${command}): the programs left different files: [${written}] and [${written_other}]")
  endif()
  foreach(name IN LISTS written)
    file(SHA256 "${dir_this}/${name}" hash)
    file(SHA256 "${dir_other}/${name}" hash_other)
    if(NOT hash STREQUAL hash_other)
      file(READ "${dir_this}/${name}" bytes HEX)
      file(READ "${dir_other}/${name}" bytes_other HEX)
      message(FATAL_ERROR "step ${step} (${command}): ${name} differs\n${KIVCTL}:\n${bytes}\n${OTHER_KIVCTL}:\n${bytes_other}")
    endif()
  endforeach()
  message(STATUS "step ${step}: the same bytes in ${written}")
endforeach()
