# Source lists by globbing, so that each subsystem only adds files.
# Core: src/**.cpp outside src/ui/, src/watchdog/ and any widgets/ folder.
# Gui: src/ui/**.cpp and the files of every widgets/ folder at any depth
# (src/video/playback/widgets/ too), except the program entries (*Main.cpp).

function(kavorn_core_sources out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
  list(FILTER all EXCLUDE REGEX "/src/ui/")
  list(FILTER all EXCLUDE REGEX "/src/watchdog/")
  list(FILTER all EXCLUDE REGEX "/widgets/")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(kavorn_gui_sources out)
  file(GLOB_RECURSE ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.cpp ${CMAKE_SOURCE_DIR}/src/ui/*.h)
  file(GLOB_RECURSE widgets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  list(FILTER widgets INCLUDE REGEX "/widgets/")
  file(GLOB_RECURSE qrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.qrc)
  set(all ${ui} ${widgets} ${qrc})
  list(FILTER all EXCLUDE REGEX "/src/watchdog/")
  list(FILTER all EXCLUDE REGEX "Main\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()
