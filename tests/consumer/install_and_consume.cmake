# Run with cmake -P: installs the built library into WORK_DIR/prefix, then
# builds and runs the consumer project against that prefix.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TevrinScratchInstall.cmake)
tevrin_scratch_install(prefix build)

foreach(expected include/tevrin/strings.h include/tevrin/export.h)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "the install lacks ${expected}")
  endif()
endforeach()

tevrin_run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
tevrin_run(${CMAKE_COMMAND} --build ${build})
tevrin_run(${build}/consumer_cmake)
if(EXISTS ${build}/consumer_pkgconfig)
  tevrin_run(${build}/consumer_pkgconfig)
else()
  message(STATUS "pkg-config not found: the pkg-config consumer was not built")
endif()
