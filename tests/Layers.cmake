# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a folder of src includes a header from a layer it may not use, so that the layers
# of docs/architecture.md stay as its table says, with no circle between them. Each source's
# layer is its folder (src/platform's folders one by one, their own subfolders with them), or
# a rule of the file's own where it has one; the files at the top of src are the program's
# entry, above everything. A new folder needs a line here before it can include anything.
#
# System headers too: PulseAudio only in the PulseAudio backend, ALSA only in the ALSA one, xcb
# only in the class library's panels, and no toolkit in the analysis or the format.
# Run as: cmake -DSOURCE_DIR=<src> -P Layers.cmake
cmake_minimum_required(VERSION 3.20)

# Each layer: the layers whose headers it may include. "version" is the generated Version.h;
# "platform" the shared types at the top of src/platform.
set(may_include_format format)
set(may_include_platform platform format)
set(may_include_platform/gdi platform/gdi platform format)
set(may_include_platform/vcl platform/vcl platform/gdi platform format)
# The wave services post their messages through the class library, and use nothing else of it.
set(may_include_platform/mmsystem platform/mmsystem platform format platform/vcl/Messages.h)
set(may_include_platform/process platform/process platform/mmsystem platform format)
set(may_include_dsp dsp format)
set(may_include_display display dsp format platform platform/gdi platform/vcl)
set(may_include_info info format platform platform/vcl platform/mmsystem platform/process version)
set(window_layers app capture display dsp format info platform platform/gdi platform/vcl
    platform/mmsystem platform/process version)
set(may_include_app ${window_layers})
set(may_include_capture ${window_layers})
# The command line records through the window's recorder, and uses nothing else of capture/;
# the recorder itself stays below both, on the wave services alone.
set(may_include_cli cli display dsp format platform platform/mmsystem platform/vcl version
    capture/Recorder.h)
set(may_include_file_capture/Recorder capture/Recorder.h format platform platform/mmsystem)
set(may_include_top app cli)

# System headers that only one layer may include (a regular expression on the include line),
# and those a layer may not include at all.
set(only_in_platform/mmsystem/pulse "^#include <pulse/")
set(only_in_platform/mmsystem/alsa "^#include <alsa/")
set(only_in_platform/vcl "^#include <(xcb|X11)/")
set(never_in_dsp "^#include <Q")
set(never_in_format "^#include <Q")
set(never_in_file_capture/Recorder "^#include <Q")

# The layer a header of the program belongs to, from its include path.
function(layer_of header out)
  if(header STREQUAL "Version.h")
    set(${out} version PARENT_SCOPE)
  elseif(header MATCHES "^platform/([A-Za-z_]+)/")
    set(${out} platform/${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(header MATCHES "^([A-Za-z_]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/([A-Za-z_]+)/")
    set(layer platform/${CMAKE_MATCH_1})
  elseif(source MATCHES "^([A-Za-z_]+)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer top)
  endif()
  # A file with a rule of its own keeps to it rather than to its folder's.
  string(REGEX REPLACE "\\.(h|cpp)$" "" stem ${source})
  if(DEFINED may_include_file_${stem})
    set(layer file_${stem})
  endif()
  if(NOT DEFINED may_include_${layer})
    string(APPEND faults "  ${source}: no rule for the layer ${layer}\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include [\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      layer_of(${header} used)
      # Within a folder a header may be named without it.
      if(used STREQUAL "" AND NOT header MATCHES "/")
        continue()
      endif()
      if(NOT used IN_LIST may_include_${layer} AND NOT header IN_LIST may_include_${layer})
        string(APPEND faults "  ${source}: ${line}\n")
      endif()
      continue()
    endif()
    foreach(owner platform/mmsystem/pulse platform/mmsystem/alsa platform/vcl)
      if(line MATCHES "${only_in_${owner}}" AND NOT source MATCHES "^${owner}/")
        string(APPEND faults "  ${source}: ${line} (only ${owner} may)\n")
      endif()
    endforeach()
    if(DEFINED never_in_${layer} AND line MATCHES "${never_in_${layer}}")
      string(APPEND faults "  ${source}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "sources include what their layer may not use:\n${faults}")
endif()
