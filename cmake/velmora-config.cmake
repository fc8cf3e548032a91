# The CMake package of an installed velmora: find_package(velmora) gives the
# imported target velmora::velmora (velmora.dll, its import library and the
# include folder of velmora.h).
include(${CMAKE_CURRENT_LIST_DIR}/velmora-targets.cmake)
