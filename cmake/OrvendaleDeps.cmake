# Every third-party library the program links, gathered in one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
# Only the OpenCV modules the program uses are installed, without their CMake
# package files: find them directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
set(OpenCV_LIBS)
foreach(m core imgproc video objdetect)
  find_library(OPENCV_${m}_LIB opencv_${m} REQUIRED)
  list(APPEND OpenCV_LIBS ${OPENCV_${m}_LIB})
endforeach()
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)

add_library(orv_deps INTERFACE)
target_include_directories(orv_deps INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(orv_deps INTERFACE
  PkgConfig::FFMPEG PkgConfig::JSONCPP OpenSSL::Crypto CURL::libcurl
  PkgConfig::TINYXML2 ${OpenCV_LIBS} Threads::Threads)

# SDL stays inside the engine layer: only orv_engine links it directly.
add_library(orv_sdl INTERFACE)
target_link_libraries(orv_sdl INTERFACE PkgConfig::SDL2)
