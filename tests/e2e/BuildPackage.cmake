# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package of the build once for all package tests: cmake -DBUILD_DIR=...
# -DPACKAGE_DIR=... -P BuildPackage.cmake. The directory starts empty, so no older package stays.
file(REMOVE_RECURSE "${PACKAGE_DIR}")
execute_process(
  COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB -B "${PACKAGE_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
