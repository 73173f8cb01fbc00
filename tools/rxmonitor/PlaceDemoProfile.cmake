# cmake -DSOURCE=<demo Device.xml> -DFOLDER=<program folder> -P PlaceDemoProfile.cmake
#
# Copies the demo device profile into the program folder when that folder
# holds no device profile (Device.xml or Device.dat) yet.
if(NOT SOURCE OR NOT FOLDER)
  message(FATAL_ERROR "PlaceDemoProfile: SOURCE and FOLDER are needed")
endif()
if(EXISTS "${FOLDER}/Device.xml" OR EXISTS "${FOLDER}/Device.dat")
  return()
endif()
file(COPY "${SOURCE}" DESTINATION "${FOLDER}")
message(STATUS "Demo device profile placed in ${FOLDER}")
