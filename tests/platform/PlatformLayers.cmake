# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a folder of src/platform includes a header from a folder it may not use, so that
# the folders stay layered (gdi below the class library, the class library below the wave
# services) with no circle between them, and none reaches up into the program: outside
# src/platform only format/ may be included. A new folder needs a line here before it can
# include anything. Run as: cmake -DPLATFORM_DIR=<src/platform> -P PlatformLayers.cmake
cmake_minimum_required(VERSION 3.20)

# Each folder: the platform folders it may include from.
set(may_include_gdi gdi)
set(may_include_process process mmsystem)
set(may_include_vcl vcl gdi)
set(may_include_mmsystem mmsystem vcl)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PLATFORM_DIR} ${PLATFORM_DIR}/*)
set(faults "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${PLATFORM_DIR}/${folder})
    continue()
  endif()
  if(NOT DEFINED may_include_${folder})
    string(APPEND faults "  ${folder}: no rule for this folder\n")
    continue()
  endif()
  file(GLOB_RECURSE sources ${PLATFORM_DIR}/${folder}/*.h ${PLATFORM_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[A-Za-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"platform/([A-Za-z_]+)/.*" "\\1" used "${line}")
      if(line MATCHES "^#include \"(format/|platform/[A-Za-z_.]+\")")
        continue() # the format, and the shared types at the top of src/platform
      elseif(used STREQUAL line OR NOT used IN_LIST may_include_${folder})
        file(RELATIVE_PATH shown ${PLATFORM_DIR} ${source})
        string(APPEND faults "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "platform folders include what their layer may not use:\n${faults}")
endif()
