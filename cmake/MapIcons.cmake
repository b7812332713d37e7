# The map view's device pictures, drawn by tools/map_icons.py and written with cjpeg
# into img/ beside the program, where the map view finds them when the program
# folder has no img/ of its own.
find_package(Python3 COMPONENTS Interpreter)
find_program(KAVORN_CJPEG cjpeg)
if(NOT Python3_Interpreter_FOUND OR NOT KAVORN_CJPEG)
  message(WARNING "python3 or cjpeg (libjpeg-turbo-progs) missing: the map icons are not made")
  return()
endif()
set(KAVORN_MAP_ICONS)
foreach(name netcam1 netcam2 netcam3 netcam4 netcam5 netcam6 usbcam1 anacam1 hub1 hub2 notepc1 notepc2 deskpc1 deskpc2)
  list(APPEND KAVORN_MAP_ICONS ${CMAKE_BINARY_DIR}/bin/img/img_${name}.jpg)
endforeach()
add_custom_command(OUTPUT ${KAVORN_MAP_ICONS}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/map_icons.py --cjpeg ${KAVORN_CJPEG} ${CMAKE_BINARY_DIR}/bin/img
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/map_icons.py
  COMMENT "Drawing the map icons")
add_custom_target(map_icons ALL DEPENDS ${KAVORN_MAP_ICONS})
add_dependencies(Kavorn map_icons)
