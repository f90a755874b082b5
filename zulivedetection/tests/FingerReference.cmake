# The independent finger reference: a static library of the tests.
file(GLOB _fd_reference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reference/*.cpp)
if(_fd_reference_sources)
  add_library(fd_reference STATIC ${_fd_reference_sources})
  target_link_libraries(fd_reference PUBLIC imageprocessing zutools)
endif()
if(TARGET zulivedetection_RefExtractors2Test)
  target_link_libraries(zulivedetection_RefExtractors2Test PRIVATE fd_reference)
endif()
